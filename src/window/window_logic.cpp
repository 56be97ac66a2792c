#include "window/window_logic.h"

#include <memory>
#include <utility>

#include "base/gbk_convert.h"
#include "net/local_address.h"
#include "skin/skin.h"
#include "window/window_rules.h"
#include "window/window_texts.h"

namespace lumivo {

WindowSources SystemSources() {
  return {AttachSkin, LocalAddress, DefaultWebRoot, IsFolder, NewAddressKey};
}

WindowLogic::WindowLogic(WindowFace& face, Server& server, WindowSources sources)
    : Face_(face), Server_(server), Sources_(std::move(sources)) {}

void WindowLogic::Created() {
  Sources_.attachSkin(kWindowSkin);
  Face_.ShowTrayIcon();
  Server_.BuildPool();
  Face_.SetWebRootText(Sources_.defaultWebRoot());
  RefreshUrl();
  Server_.CreateSlotLock();
  Server_.BuildResponses();
}

void WindowLogic::RefreshUrl() {
  const Text address = Sources_.localAddress();
  const bool network = !address.empty();
  const std::shared_ptr<const Text> key = Server_.AddressKey();
  if (key && key->empty()) {
    Face_.SetUrlText(Text());  // nothing opens while no key could be made
  } else {
    const Text url = UrlText(Face_.PortText(), network ? address : Text(kOwnAddress));
    Face_.SetUrlText(key ? url + *key + "/" : url);
  }
  // Once when the network goes, not at every character typed into the port box.
  if (!network && HadNetwork_) Face_.AppendClientLog(Text(kNoNetworkText) + "\r\n");
  HadNetwork_ = network;
}

void WindowLogic::PortTextGiven(const Text& text) {
  // Writing the same text raises no change event: the URL is refreshed here instead.
  if (Face_.PortText() == text) {
    RefreshUrl();
    return;
  }
  Face_.WritePortText(text);
}

void WindowLogic::ArrowClicked(Arrow arrow) {
  // The keys follow the arrows' rules: they do nothing while the arrows are off.
  if (!Controls_.arrowsEnabled) return;
  PortTextGiven(ArrowStep(Face_.PortText(), arrow));
  Face_.SelectPortText();
}

void WindowLogic::FolderChosen(const Text& name) {
  if (name.empty()) {
    Face_.ShowMessage(kUnnamableFolderText, kStyleOk + kIconExclamation);
    return;
  }
  Face_.SetWebRootText(name);
}

void WindowLogic::StartClicked() {
  const std::optional<Text> exactRoot = Face_.WebRootText();
  const Text root = exactRoot.value_or(Text());
  const char* refusal = nullptr;
  if (!exactRoot) {
    refusal = kUnnamableFolderText;
  } else if (root.empty()) {
    refusal = kEmptyWebRootText;
  } else if (!Sources_.isFolder(root)) {
    // Pasted with quotes, spaces or as a URI: the box then shows the folder served.
    const Text pasted = PastedFolder(root);
    if (pasted.empty() || pasted == root || !Sources_.isFolder(pasted)) {
      refusal = kMissingWebRootText;
    } else {
      Face_.SetWebRootText(pasted);
    }
  }
  if (refusal) {
    Face_.ShowMessage(refusal, kStyleOk + kIconExclamation);
    return;
  }
  // A key handed to someone for an earlier serving opens nothing in this one.
  if (PrivateAddress_) MakeAddressKey();
  Server_.Start({Face_.PortText(), Face_.WebRootText().value_or(Text())});
  // Nothing of ours listens (the port was taken, say): an address left in the URL box
  // would lead to whatever does.
  if (!Server_.Serving()) Face_.SetUrlText(Text());
}

void WindowLogic::StopClicked() { Server_.Stop(); }

void WindowLogic::ServingChanged(bool serving) {
  Controls_ = ControlsWhile(serving);
  Face_.ApplyControls(Controls_);
}

void WindowLogic::MenuChosen(MenuCommand command, bool checked) {
  switch (command) {
    case MenuCommand::Instructions:
      Face_.ShowMessage(kInstructionsText, kStyleOk);
      break;
    case MenuCommand::About:
      Face_.ShowMessage(kAboutText, kStyleOk);
      break;
    case MenuCommand::ListFolders:
      ListFoldersChosen(checked);
      break;
    case MenuCommand::AddressCode:
      AddressCodeChosen();
      break;
    case MenuCommand::PrivateAddress:
      PrivateAddressChosen(checked);
      break;
    case MenuCommand::AllowUploads:
      AllowUploadsChosen(checked);
      break;
  }
}

void WindowLogic::ListFoldersChosen(bool on) { Server_.SetListFolders(on); }

bool WindowLogic::ListsFolders() const { return Server_.ListsFolders(); }

void WindowLogic::AllowUploadsChosen(bool on) { Server_.SetAllowUploads(on); }

bool WindowLogic::AllowsUploads() const { return Server_.AllowsUploads(); }

void WindowLogic::PrivateAddressChosen(bool on) {
  PrivateAddress_ = on;
  if (on) {
    MakeAddressKey();
    return;
  }
  Server_.SetAddressKey(nullptr);
  Face_.AppendClientLog(Text(kKeyDroppedText) + "\r\n");
  RefreshUrl();
}

void WindowLogic::MakeAddressKey() {
  const std::optional<Text> key = Sources_.newAddressKey();
  Server_.SetAddressKey(std::make_shared<const Text>(key ? *key : Text()));
  Face_.AppendClientLog(Text(key ? kNewKeyText : kNoKeyText) + "\r\n");
  RefreshUrl();
}

void WindowLogic::AddressCodeChosen() {
  const Text address = Face_.UrlText();
  const std::optional<QrCode> code = EncodeQr(GbkToUtf8(address));
  if (!code) {
    Face_.ShowMessage(kAddressTooLongText, kStyleOk + kIconExclamation);
    return;
  }
  // Asked afresh: a phone reaches no address of this machine while it has no network.
  Face_.ShowAddressCode(*code, address, Sources_.localAddress().empty() ? Text(kNoNetworkText) : Text());
}

bool WindowLogic::CloseRequest() {
  if (!Server_.Serving()) return true;  // stopped: nothing to ask
  Face_.SetAlwaysOnTop(false);
  if (Face_.ShowMessage(kConfirmExitText, kConfirmExitStyle) != kAnswerOk) return false;
  Server_.Stop();
  return true;
}

void WindowLogic::Destroyed() {
  Server_.Destroyed();
  Face_.RemoveTrayIcon();
}

}  // namespace lumivo
