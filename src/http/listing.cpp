// The folder listing page.
#include "http/listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "base/calendar.h"
#include "base/clock.h"
#include "base/free_memory.h"
#include "base/name_order.h"
#include "base/utf8.h"
#include "http/page_share.h"
#include "http/percent_encoding.h"
#include "http/query.h"
#include "http/upload_page.h"
#include "http/validators.h"

namespace lumivo {
namespace {

// Rows at least 48 px tall are what a finger hits without zooming. The page follows
// the phone's dark mode, and the grid fits as many columns as the screen holds.
constexpr char kPageStart[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"color-scheme\" content=\"light dark\">\n<title>";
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
    "nav,.h,li{display:flex}\n"
    "nav a,.h a{flex:1;text-align:center;white-space:nowrap;padding:12px 4px}\n"
    "nav a{font-weight:600}\n"
    ".h a{color:#444;font-size:14px;background:#fafafa}\n"
    ".h a.on{color:#0645ad;font-weight:600}\n"
    "li a{flex:1;min-width:0}\n"
    "li a.s{flex:0 0 52px;padding:12px 14px}\n"
    "svg{width:24px;height:24px;fill:none;stroke:currentColor;stroke-width:2;stroke-linecap:round;"
    "stroke-linejoin:round}\n"
    ".g{display:grid;grid-template-columns:repeat(auto-fill,minmax(108px,1fr));gap:4px;padding:4px}\n"
    ".g li{display:block;min-width:0}\n"
    ".g a{padding:0;border:0;font-size:13px;text-align:center;white-space:nowrap;overflow:hidden;"
    "text-overflow:ellipsis}\n"
    ".g img,.g i{display:flex;align-items:center;justify-content:center;width:100%;aspect-ratio:1;"
    "object-fit:cover;background:#e4e4e4;color:#555;font:600 15px system-ui,sans-serif}\n"
    ".g .d i{background:linear-gradient(#e0ad2e,#e0ad2e) 20% 30%/30% 10% no-repeat,"
    "linear-gradient(#f2c14e,#f2c14e) 50% 62%/64% 46% no-repeat,#e4e4e4}\n"
    "@media (prefers-color-scheme:dark){\n"
    "body{color:#e6e6e6;background:#121212}\n"
    "h1{background:#1f1f1f;border-color:#333}\n"
    "a{color:#8ab4f8;border-color:#2a2a2a}\n"
    "small{color:#9a9a9a}\n"
    ".h a{color:#bbb;background:#181818}\n"
    ".h a.on{color:#8ab4f8}\n"
    ".g img,.g i{background:#2a2a2a;color:#bbb}\n"
    ".g .d i{background:linear-gradient(#b8892a,#b8892a) 20% 30%/30% 10% no-repeat,"
    "linear-gradient(#d4a53c,#d4a53c) 50% 62%/64% 46% no-repeat,#2a2a2a}\n"
    "}\n"
    "</style></head><body>\n"
    // The save links' arrow, drawn once and used by every row.
    "<svg style=\"display:none\"><symbol id=\"save\" viewBox=\"0 0 24 24\">"
    "<path d=\"M12 4v11M7 10l5 5 5-5M5 20h14\"/></symbol></svg>\n<h1>";
constexpr char kPageEnd[] = "</ul>\n</body></html>\n";
constexpr char kUpArrow[] = " \xE2\x86\x91";    // U+2191
constexpr char kDownArrow[] = " \xE2\x86\x93";  // U+2193
// The most letters of an extension a grid's kind icon shows.
constexpr std::size_t kKindLetters = 4;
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

// The extension of name in capitals, at most kKindLetters of them; empty without one.
Text KindLetters(const Text& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == Text::npos || dot == 0 || name.size() - dot - 1 > kKindLetters) return Text();
  Text letters;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!(IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return Text();
    letters += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return letters;
}

// A row of the list: the entry's link, and for a file its size, time and save link.
// A folder's link carries a view other than the default along.
void AppendRow(Text& page, const FolderEntry& entry, const Text& carried) {
  const Text shown = HtmlText(entry.name);
  const Text link = LinkSegment(entry.name);
  page += entry.isFolder ? "<li><a class=\"d\" href=\"" : "<li><a href=\"";
  page += link;
  if (entry.isFolder) {
    page += "/";
    page += carried;
    page += "\">";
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
  page += "</small></a><a class=\"s\" href=\"";
  page += link;
  page += "?download\" title=\"\xE4\xBF\x9D\xE5\xAD\x98\" aria-label=\"\xE4\xBF\x9D\xE5\xAD\x98 ";  // 保存
  page += shown;
  page += "\"><svg><use href=\"#save\"/></svg></a></li>\n";
}

// The value of a picture's "?thumb": its size and time in hex. Clients keep a thumbnail
// for a day, so a photo replaced under the same name needs a new address to be seen.
Text ThumbVersion(const FolderEntry& entry) {
  char version[40];
  std::snprintf(version, sizeof version, "%llx-%llx", static_cast<unsigned long long>(entry.size),
                static_cast<unsigned long long>(entry.modified));
  return version;
}

// A tile of the grid: a picture's thumbnail, or an icon the page draws for a folder
// or another kind of file, above the name.
void AppendTile(Text& page, const FolderEntry& entry, const Text& carried) {
  const Text shown = HtmlText(entry.name);
  const Text link = LinkSegment(entry.name);
  page += entry.isFolder ? "<li><a class=\"d\" href=\"" : "<li><a href=\"";
  page += link;
  if (entry.isFolder) {
    page += "/";
    page += carried;
    page += "\"><i></i>";
    page += shown;
    page += "/</a></li>\n";
    return;
  }
  page += "\">";
  if (IsPictureName(entry.name)) {
    // Lazily: a folder of thousands asks only for what comes into view.
    page += "<img loading=\"lazy\" alt=\"\" src=\"";
    page += link;
    page += "?thumb=";
    page += ThumbVersion(entry);
    page += "\">";
  } else {
    page += "<i>";
    page += KindLetters(entry.name);
    page += "</i>";
  }
  page += shown;
  page += "</a></li>\n";
}

const char* KeyName(SortKey key) {
  switch (key) {
    case SortKey::Date: return "date";
    case SortKey::Size: return "size";
    case SortKey::Name: break;
  }
  return "name";
}

// Dates and sizes start with the newest and the largest; names with A.
bool DescendsFirst(SortKey key) { return key != SortKey::Name; }

// The page's own links: the sort headings, the archive of the folder and the switch
// between list and grid. Each asks its view in full, so none reads as an entry.
void AppendControls(Text& page, const ListingView& view) {
  // 下载全部 and the other view's name: 网格 or 列表.
  ListingView other = view;
  other.grid = !view.grid;
  page += "<nav><a href=\"?zip\">\xE4\xB8\x8B\xE8\xBD\xBD\xE5\x85\xA8\xE9\x83\xA8</a><a href=\"";
  page += HtmlText(ViewQuery(other));
  page += view.grid ? "\">\xE5\x88\x97\xE8\xA1\xA8</a></nav>\n" : "\">\xE7\xBD\x91\xE6\xA0\xBC</a></nav>\n";
  // 名称, 时间, 大小: the current one marked with its direction; choosing it again turns it.
  constexpr std::pair<SortKey, const char*> kHeadings[] = {
      {SortKey::Name, "\xE5\x90\x8D\xE7\xA7\xB0"},
      {SortKey::Date, "\xE6\x97\xB6\xE9\x97\xB4"},
      {SortKey::Size, "\xE5\xA4\xA7\xE5\xB0\x8F"},
  };
  page += "<div class=\"h\">";
  for (const auto& [key, label] : kHeadings) {
    ListingView next = view;
    next.key = key;
    next.descending = key == view.key ? !view.descending : DescendsFirst(key);
    page += key == view.key ? "<a class=\"on\" href=\"" : "<a href=\"";
    page += HtmlText(ViewQuery(next));
    page += "\">";
    page += label;
    if (key == view.key) page += view.descending ? kDownArrow : kUpArrow;
    page += "</a>";
  }
  page += "</div>\n";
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

ListingView ListingViewOf(const Text& query) {
  ListingView view;
  const std::optional<Text> key = QueryValue(query, "sort");
  if (key == "date") view.key = SortKey::Date;
  if (key == "size") view.key = SortKey::Size;
  const std::optional<Text> order = QueryValue(query, "order");
  view.descending = order == "desc" || (order != "asc" && DescendsFirst(view.key));
  view.grid = QueryValue(query, "view") == "grid";
  return view;
}

Text ViewQuery(const ListingView& view) {
  Text query = Text("?sort=") + KeyName(view.key) + (view.descending ? "&order=desc" : "&order=asc");
  if (view.grid) query += "&view=grid";
  return query;
}

bool IsPictureName(const Text& name) {
  constexpr const char* kPictureExtensions[] = {"jpg", "jpeg", "png", "gif", "webp", "heic", "heif"};
  const std::size_t dot = name.rfind('.');
  if (dot == Text::npos) return false;
  Text extension;
  for (std::size_t i = dot + 1; i < name.size(); ++i) extension += LowerAscii(name[i]);
  return std::any_of(std::begin(kPictureExtensions), std::end(kPictureExtensions),
                     [&extension](const char* known) { return extension == known; });
}

Bytes ListingPage(const Text& folderTarget, std::vector<FolderEntry> entries, const ListingView& view, bool uploads) {
  // A name no request could fetch would only be a dead link.
  std::erase_if(entries, [](const FolderEntry& entry) { return !IsServableName(entry.name); });
  std::vector<Text> names;
  names.reserve(entries.size());
  for (FolderEntry& entry : entries) names.push_back(std::move(entry.name));
  std::vector<std::size_t> order = CollatedOrder(names, Text(), NaturalLess);
  // Entries of one date or size keep the order of their names, either way.
  const bool down = view.descending;
  if (view.key == SortKey::Date) {
    std::stable_sort(order.begin(), order.end(), [&entries, down](std::size_t a, std::size_t b) {
      return down ? entries[a].modified > entries[b].modified : entries[a].modified < entries[b].modified;
    });
  } else if (view.key == SortKey::Size) {
    std::stable_sort(order.begin(), order.end(), [&entries, down](std::size_t a, std::size_t b) {
      return down ? entries[a].size > entries[b].size : entries[a].size < entries[b].size;
    });
  } else if (down) {
    std::reverse(order.begin(), order.end());
  }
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
  AppendControls(page, view);
  // Folder links keep a view the person chose; the default one adds nothing to them.
  const Text carried = view == ListingView() ? Text() : HtmlText(ViewQuery(view));
  page += view.grid ? "<ul class=\"g\">\n" : "<ul>\n";
  if (folderTarget != "/") {
    page += view.grid ? "<li><a class=\"d\" href=\"../" : "<li><a class=\"d\" href=\"../";
    page += carried;
    page += view.grid ? "\"><i></i>../</a></li>\n" : "\">../</a></li>\n";
  }
  for (const std::size_t at : order) {
    if (view.grid) {
      AppendTile(page, entries[at], carried);
    } else {
      AppendRow(page, entries[at], carried);
    }
  }
  page += kPageEnd;
  return page;
}

Answer ListingAnswer(const ResponseTexts& texts, const HttpRequest& request, const ResolvedTarget& folder,
                     bool uploads) {
  static PageShare pages(kListingFreshness, kListingMakers);
  FileTime stamp;
  if (!FolderStamp(folder.path, stamp)) return ServerErrorAnswer(texts);
  // The same folder reached through another web root or target makes another page.
  // So does each view of it.
  const ListingView view = ListingViewOf(request.query);
  const Text key = folder.path.Whole() + '\0' + static_cast<char>('0' + static_cast<int>(folder.path.encoding)) +
                   '\0' + folder.folderTarget + '\0' + ViewQuery(view) +
                   (uploads ? Text(1, '\0') + "upload" : Text());
  const SharedPage page = pages.Get(key, stamp, [&folder, &view, uploads]() -> SharedPage {
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder.path, entries)) return nullptr;
    Bytes bytes = ListingPage(folder.folderTarget, std::move(entries), view, uploads);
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
