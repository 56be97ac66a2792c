// The page that answers a folder without an index page when listing is on: its
// entries sorted as file managers sort them, each linked relative to the folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "http/answers.h"
#include "http/resolve_target.h"
#include "http/responses.h"

namespace lumivo {

// The page's content type.
inline constexpr const char* kListingContentType = "text/html; charset=utf-8";

// Whether name a sorts before name b by the order that stands in where the user's
// language orders nothing: ASCII letters without regard to case, runs of digits by
// their value ("IMG_2" before "IMG_10"); names that still compare equal fall back
// to their bytes, so the order is total. The page sorts by CollatedOrder
// (base/name_order.h) and uses this for the names the collator finds equal.
bool NaturalLess(const Text& a, const Text& b);

// A size as people read it: "512 B", "1.5 KB", "23 MB", "4.0 GB".
Text SizeText(std::int64_t bytes);

// "2026-12-01 10:33" for a moment in seconds since 1970, as the machine's clock showed it.
Text TimeText(std::int64_t seconds);

// A name as one segment of a relative link: every byte but letters, digits and
// "-._~" percent-encoded, so the name's bytes come back whole when the link is decoded.
Text LinkSegment(const Text& name);

// UTF-8 text made safe for HTML text and quoted attribute values: & < > " ' become
// references, and bytes that are no UTF-8 show as U+FFFD.
Text HtmlText(const Text& text);

// What the listing's entries are ordered by.
enum class SortKey { Name, Date, Size };

// How a listing is shown: its order, and a list of rows or a grid of pictures.
struct ListingView {
  SortKey key = SortKey::Name;
  bool descending = false;
  bool grid = false;

  bool operator==(const ListingView&) const = default;
};

// The view a query asks for ("?sort=date&order=asc&view=grid"). Without an order, or
// with one it does not know, each key has its own: names A to Z, the newest and the
// largest first. Values it does not know read as the defaults.
ListingView ListingViewOf(const Text& query);

// The query that asks for view ("?sort=date&order=asc"), empty for the default view.
Text ViewQuery(const ListingView& view);

// Whether a grid shows name as a picture (its address with "?thumb"): the image kinds
// a thumbnail can be made of, by extension in any case.
bool IsPictureName(const Text& name);

// The page for the folder that folderTarget names ("/" to a trailing "/"): a link up
// except at "/", then folders, then files with size and time, each part in the
// view's order (names in the order of the user's language with numbers by value),
// as rows or a grid. Names a request could not fetch are left out. With uploads, the
// upload form sits under the heading.
Bytes ListingPage(const Text& folderTarget, std::vector<FolderEntry> entries, const ListingView& view = {},
                  bool uploads = false);

// Listings of one folder made less than this long ago go to new requests while the
// folder's own stamp is unchanged (a file that only grew shows its new size after it).
inline constexpr std::chrono::milliseconds kListingFreshness{2000};
// Different listings made at once; more wait for a turn, so that making them takes
// bounded memory whatever arrives.
inline constexpr int kListingMakers = 2;

// The answer to a folder target: the page, shared with every request for the same
// unchanged folder (see PageShare), and 304 when the client holds it already (its
// tag is the page's); the server error when the folder cannot be read. With uploads,
// the page carries the upload form.
Answer ListingAnswer(const ResponseTexts& texts, const HttpRequest& request, const ResolvedTarget& folder,
                     bool uploads = false);

}  // namespace lumivo
