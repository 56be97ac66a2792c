#include "window/window_logic.h"

#include <utility>

#include "window/gbk_convert.h"
#include "window/local_address.h"
#include "window/skin.h"
#include "window/window_rules.h"
#include "window/window_texts.h"

namespace lumivo {

WindowSources SystemSources() {
  return {AttachSkin, LocalAddress, DefaultWebRoot, IsFolder};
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
  Face_.SetUrlText(UrlText(Face_.PortText(), network ? address : Text(kOwnAddress)));
  // Once when the network goes, not at every character typed into the port box.
  if (!network && HadNetwork_) Face_.AppendClientLog(Text(kNoNetworkText) + "\r\n");
  HadNetwork_ = network;
}

void WindowLogic::StartClicked(bool webRootNameable) {
  const Text root = Face_.WebRootText();
  const char* refusal = nullptr;
  if (!webRootNameable) {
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
  Server_.Start({Face_.PortText(), Face_.WebRootText()});
  // Nothing of ours listens (the port was taken, say): an address left in the URL box
  // would lead to whatever does.
  if (!Server_.Serving()) Face_.SetUrlText(Text());
}

void WindowLogic::ServingChanged(bool serving) { Face_.ApplyControls(ControlsWhile(serving)); }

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
  }
}

void WindowLogic::ListFoldersChosen(bool on) { Server_.SetListFolders(on); }

bool WindowLogic::ListsFolders() const { return Server_.ListsFolders(); }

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
  return Server_.CloseRequest();
}

void WindowLogic::Destroyed() {
  Server_.Destroyed();
  Face_.RemoveTrayIcon();
}

}  // namespace lumivo
