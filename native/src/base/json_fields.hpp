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
// "unknown field `{f}`, expected `a` or `b`" / "one of `a`, `b`, `c`"
std::string unknown_field(std::string_view found, const std::vector<std::string>& expected);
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

// How a reader words its refusals. The arguments' words name the value found
// ("string \"yes\"", "integer `5`") and no place; a record file's reader names
// values by kind and says where in the file each refusal arose.
class FieldWords {
 public:
  virtual ~FieldWords() = default;
  virtual std::string found(const Json& v) const { return decode_text::unexpected(v); }
  // A number of the right kind but out of range for `expected`.
  virtual std::string out_of_range(const Json& v, std::string_view expected) const;
  // Said after a refusal: where the value at `pointer` ends, or where its key does.
  virtual std::string after_value(std::string_view pointer) const { return {}; }
  virtual std::string after_key(std::string_view pointer) const { return {}; }
};

// Reads the fields of one JSON object (or of a record given as an array of its
// values in order) by name. Missing and null optional fields read as absent;
// duplicate fields are refused; fields no one asks for are left alone.
class Fields {
 public:
  // The fields of an object in an argument, in the arguments' words.
  Fields(const Json& object, std::set<std::string> duplicates, std::string what);
  // A record named `what` whose fields are `names`: an object, or an array of
  // exactly their values in that order ("struct Intent with 7 elements").
  static Fields record(const Json& value, std::string_view what, std::vector<std::string> names,
                       std::set<std::string> duplicates, const FieldWords& words, std::string pointer = {});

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
  // A nested record, as `record` reads one.
  Fields record(std::string_view field, std::string_view what, std::vector<std::string> names) const;
  // Lenient reads: the value when it is there and of the kind, else none.
  std::optional<std::string> text_if(std::string_view field) const;
  std::optional<bool> boolean_if(std::string_view field) const;
  const Json* list_if(std::string_view field) const;
  const Json& json() const { return *value_; }

 private:
  Fields(const Json& value, std::set<std::string> duplicates, std::string what, const FieldWords& words,
         std::string pointer, std::vector<std::string> names, bool positional);
  const Json& required(std::string_view field) const;
  void check_duplicate(std::string_view field) const;
  std::string child(std::string_view field) const;  // the field's pointer from the record's root
  std::string relative(std::string_view field) const;  // and from this object
  [[noreturn]] void refuse(const Json& v, std::string_view field, std::string_view expected) const;
  const Json* value_;
  std::set<std::string> duplicates_;  // JSON pointers relative to this object
  std::string what_;
  const FieldWords* words_;
  std::string pointer_;
  std::vector<std::string> names_;  // a record's fields in order
  bool positional_ = false;         // given as an array of the values
};

}  // namespace vorlandine
