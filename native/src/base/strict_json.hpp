#pragma once
// JSON read through the SAX interface so that repeated keys are seen instead of
// silently replaced: a repeated key is kept once (its first value) and its JSON
// pointer is listed, for the caller to refuse.

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vorlandine {

// No record or call of this program nests anywhere near this deep; past it a
// text is refused before anything is built, so no reader or writer recurses far.
inline constexpr std::size_t kJsonDepthLimit = 128;

// Whether the text's arrays and objects nest deeper than `limit`: one pass, no tree.
bool nests_too_deep(std::string_view text, std::size_t limit = kJsonDepthLimit);

// "nested deeper than 128 levels"
std::string too_deep_text(std::size_t limit = kJsonDepthLimit);

// The library's own lenient reader behind the depth bound: discarded when the
// text is not JSON or nests too deep.
template <class J>
J parse_bounded(std::string_view text) {
  if (nests_too_deep(text)) return J(J::value_t::discarded);
  return J::parse(text, nullptr, false);
}

struct StrictJson {
  nlohmann::ordered_json value;
  std::set<std::string> duplicates;  // JSON pointers, e.g. "/patch/appearance"
};

// nullopt when the text is not JSON or nests too deep; `error` then holds the reason.
std::optional<StrictJson> parse_strict(std::string_view text, std::string* error = nullptr);

// The pointers below `prefix`, made relative to it ("/patch/a" under "/patch" is "/a").
std::set<std::string> duplicates_below(const std::set<std::string>& all, const std::string& prefix);

// The last reference token of a pointer, unescaped ("/a/b~1c" gives "b/c").
std::string pointer_leaf(const std::string& pointer);

std::string pointer_token(std::string_view key);  // escapes ~ and /

}  // namespace vorlandine
