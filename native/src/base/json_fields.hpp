#pragma once
// The one reader of JSON records by field name: the texts of its refusals, one
// value read as a given type, and the fields of one object. Command arguments,
// the settings file and the journal records all read through it, so a refusal
// reads the same wherever it arises.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine {

using Json = nlohmann::ordered_json;

// Thrown by record decoders (see Fields) with a reason; Args attaches the key.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Texts of the JSON reader, shared by the argument and record decoders.
namespace decode_text {
// "string \"yes\"", "integer `5`", "boolean `true`", "null", "sequence", "map" ...
std::string unexpected(const Json& found);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const Json& found, std::string_view expected);
// "unknown variant `{v}`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`"
std::string unknown_variant(std::string_view found, const std::vector<std::string>& variants);
}  // namespace decode_text

// One JSON value read as the argument and record decoders read it; anything else
// throws DecodeError with invalid_type's text.
namespace decode_value {
std::string text(const Json& v);
bool boolean(const Json& v);
std::vector<std::string> texts(const Json& v);  // a sequence of strings
std::uint64_t u64(const Json& v);  // a non-negative integer
std::string variant(const Json& v, const std::vector<std::string>& variants);  // one of them
}  // namespace decode_value

// Reads the fields of one JSON object inside a record argument. Missing and
// null optional fields read as absent; duplicate fields are refused.
class Fields {
 public:
  Fields(const Json& object, std::set<std::string> duplicates, std::string what);

  bool has(std::string_view field) const;  // present and not null
  const Json* raw(std::string_view field) const;  // nullptr when missing
  std::string text(std::string_view field) const;
  std::optional<std::string> opt_text(std::string_view field) const;
  bool boolean(std::string_view field) const;
  std::optional<bool> opt_boolean(std::string_view field) const;
  std::uint64_t u64(std::string_view field) const;
  std::string variant(std::string_view field, const std::vector<std::string>& variants) const;
  // Fields of a nested object (its duplicates travel with it).
  Fields object(std::string_view field, std::string what) const;
  const Json& json() const { return object_; }

 private:
  const Json& required(std::string_view field) const;
  void check_duplicate(std::string_view field) const;
  const Json& object_;
  std::set<std::string> duplicates_;  // JSON pointers relative to this object
  std::string what_;
};

}  // namespace vorlandine
