#include "http/query.h"

#include "http/percent_encoding.h"

namespace lumivo {

std::optional<Text> QueryValue(const Text& query, std::string_view key) {
  std::string_view rest(query);
  if (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('&');
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = field.find('=');
    if (field.substr(0, equals) != key) continue;
    if (equals == std::string_view::npos) return Text();
    // UrlDecode reads a lone "/" as the index page's name; a value is only itself.
    const Text value(field.substr(equals + 1));
    return value == "/" ? value : UrlDecode(value, PlusSign::Space);
  }
  return std::nullopt;
}

}  // namespace lumivo
