// The folder listing page.
#include "http/listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/calendar.h"
#include "base/clock.h"
#include "base/free_memory.h"
#include "base/name_order.h"
#include "base/utf8.h"
#include "http/page_share.h"
#include "http/percent_encoding.h"
#include "http/upload_page.h"
#include "http/validators.h"

namespace lumivo {
namespace {

// Rows at least 48 px tall are what a finger hits without zooming.
constexpr char kPageStart[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
constexpr char kStyle[] =
    "</title>\n<style>\n"
    "body{margin:0;font:16px/1.4 system-ui,sans-serif;color:#222;background:#fff}\n"
    "h1{margin:0;padding:14px 16px;font-size:18px;background:#f2f2f2;border-bottom:1px solid #ddd;"
    "word-break:break-all}\n"
    "ul{list-style:none;margin:0;padding:0}\n"
    "a{display:block;min-height:48px;box-sizing:border-box;padding:12px 16px;border-bottom:1px solid #eee;"
    "color:#0645ad;text-decoration:none;word-break:break-all;white-space:pre-wrap}\n"
    "a.d{font-weight:600}\n"
    "small{display:block;color:#666;font-size:13px}\n"
    "</style></head><body>\n<h1>";
constexpr char kPageEnd[] = "</ul>\n</body></html>\n";
constexpr int kBytesPerUnit = 1024;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// Negative, zero or positive as a sorts before, with or after b by digit values and folded letters.
int CompareNatural(const Text& a, const Text& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;  // leading zeros add nothing to the value
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t endA = i, endB = j;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      // Without leading zeros the longer run is the larger number; runs of one length compare as text.
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      if (const int digits = a.compare(i, endA - i, b, j, endB - j); digits != 0) return digits;
      i = endA;
      j = endB;
      continue;
    }
    const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(LowerAscii(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

void AppendRow(Text& page, const FolderEntry& entry) {
  const Text shown = HtmlText(entry.name);
  page += entry.isFolder ? "<li><a class=\"d\" href=\"" : "<li><a href=\"";
  page += LinkSegment(entry.name);
  if (entry.isFolder) {
    page += "/\">";
    page += shown;
    page += "/</a></li>\n";
    return;
  }
  page += "\">";
  page += shown;
  page += "<small>";
  page += SizeText(entry.size);
  page += " \xC2\xB7 ";  // a middle dot
  page += TimeText(entry.modified);
  page += "</small></a></li>\n";
}

}  // namespace

bool NaturalLess(const Text& a, const Text& b) {
  const int order = CompareNatural(a, b);
  return order != 0 ? order < 0 : a < b;
}

Text SizeText(std::int64_t bytes) {
  constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  if (bytes < kBytesPerUnit) return std::to_string(std::max<std::int64_t>(bytes, 0)) + " B";
  double value = static_cast<double>(bytes) / kBytesPerUnit;
  std::size_t unit = 0;
  while (value >= kBytesPerUnit && unit + 1 < std::size(kUnits)) {
    value /= kBytesPerUnit;
    ++unit;
  }
  char text[32];
  // One decimal while it says something; whole numbers from 10 on, judged on the
  // value as one decimal shows it (9.96 shows as 10, not 10.0).
  const bool whole = std::round(value * 10) >= 100;
  std::snprintf(text, sizeof text, whole ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
  return text;
}

Text TimeText(std::int64_t seconds) {
  const auto [days, rest] = DayAndTimeOf(seconds + LocalOffsetSeconds(seconds));
  const CivilDate date = CivilDateOf(days);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(date.year), date.month,
                date.day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60));
  return text;
}

Text LinkSegment(const Text& name) {
  return PercentEncoded(name, [](unsigned char byte) { return !IsUnreserved(static_cast<char>(byte)); });
}

Text HtmlText(const Text& text) {
  Text out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no character
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text, i, length);
    } else {
      switch (text[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += text[i];
      }
    }
    i += length;
  }
  return out;
}

Bytes ListingPage(const Text& folderTarget, std::vector<FolderEntry> entries, bool uploads) {
  // A name no request could fetch would only be a dead link.
  std::erase_if(entries, [](const FolderEntry& entry) { return !IsServableName(entry.name); });
  std::vector<Text> names;
  names.reserve(entries.size());
  for (FolderEntry& entry : entries) names.push_back(std::move(entry.name));
  std::vector<std::size_t> order = CollatedOrder(names, Text(), NaturalLess);
  std::stable_partition(order.begin(), order.end(), [&entries](std::size_t at) { return entries[at].isFolder; });
  for (std::size_t at = 0; at < entries.size(); ++at) entries[at].name = std::move(names[at]);
  const Text title = HtmlText(folderTarget);
  Text page;
  page.reserve(2048 + entries.size() * 160);
  page += kPageStart;
  page += title;
  page += kStyle;
  page += title;
  page += "</h1>\n";
  if (uploads) page += UploadFormHtml();
  page += "<ul>\n";
  if (folderTarget != "/") page += "<li><a class=\"d\" href=\"../\">../</a></li>\n";
  for (const std::size_t at : order) AppendRow(page, entries[at]);
  page += kPageEnd;
  return page;
}

Answer ListingAnswer(const ResponseTexts& texts, const HttpRequest& request, const ResolvedTarget& folder,
                     bool uploads) {
  static PageShare pages(kListingFreshness, kListingMakers);
  FileTime stamp;
  if (!FolderStamp(folder.path, stamp)) return ServerErrorAnswer(texts);
  // The same folder reached through another web root or target makes another page.
  const Text key = folder.path.Whole() + '\0' + static_cast<char>('0' + static_cast<int>(folder.path.encoding)) +
                   '\0' + folder.folderTarget +
                   (uploads ? Text(1, '\0') + "upload" : Text());
  const SharedPage page = pages.Get(key, stamp, [&folder, uploads]() -> SharedPage {
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder.path, entries)) return nullptr;
    Bytes bytes = ListingPage(folder.folderTarget, std::move(entries), uploads);
    Text etag = PageTag(bytes);
    // Megabytes of page and of the list it was made from: given back once the last
    // answer has sent it, not kept by the allocator.
    return SharedPage(new MadePage{std::move(bytes), std::move(etag)}, [](const MadePage* page) {
      delete page;
      ReturnFreeMemory();
    });
  });
  if (!page) return ServerErrorAnswer(texts);
  FileValidators validators;
  validators.etag = page->etag;
  if (IsNotModified(request, validators)) return NotModifiedAnswer(texts, validators);
  return PageAnswer(texts, std::shared_ptr<const Bytes>(page, &page->bytes), kListingContentType, validators);
}

}  // namespace lumivo
