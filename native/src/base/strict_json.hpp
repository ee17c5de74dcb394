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

struct StrictJson {
  nlohmann::ordered_json value;
  std::set<std::string> duplicates;  // JSON pointers, e.g. "/patch/appearance"
};

// nullopt when the text is not JSON; `error` then holds the reader's reason.
std::optional<StrictJson> parse_strict(std::string_view text, std::string* error = nullptr);

// The pointers below `prefix`, made relative to it ("/patch/a" under "/patch" is "/a").
std::set<std::string> duplicates_below(const std::set<std::string>& all, const std::string& prefix);

// The last reference token of a pointer, unescaped ("/a/b~1c" gives "b/c").
std::string pointer_leaf(const std::string& pointer);

std::string pointer_token(std::string_view key);  // escapes ~ and /

}  // namespace vorlandine
