/*
 * Reads typed values out of parsed JSON and throws DecodeError with fixed wording when one does
 * not fit. The decode_value functions take a bare value; Fields reads by name and lets its
 * FieldWords add the position. Its typed readers go through raw, which finds the value and refuses
 * repeated keys, and the mandatory ones through required. Nested readers carry the pointer and the
 * set of duplicates down with them. Fields holds pointers to the JSON and the words, so both must
 * outlive it.
 */
#include "base/json_fields.hpp"

#include "base/text.hpp"

#include "base/strict_json.hpp"

#include <algorithm>

namespace vorlandine {

namespace decode_text {

std::string unexpected(const Json& found) {
  switch (found.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (found.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + found.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + found.dump() + "`";
    case Json::value_t::string:
      // Dumping through Json adds the quotes and escapes; the replace handler keeps invalid UTF-8
      // from throwing while an error is being worded.
      return "string " + Json(text::prefix_for_error(found.get<std::string>())).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

// Two names read "`a` or `b`"; a single one still reads "one of `a`", unlike in unknown_variant.
std::string unknown_field(std::string_view found, const std::vector<std::string>& expected) {
  std::string out = "unknown field `" + text::prefix_for_error(found) + "`, expected ";
  if (expected.size() == 2) return out + "`" + expected[0] + "` or `" + expected[1] + "`";
  out += "one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) out += (i ? ", `" : "`") + expected[i] + "`";
  return out;
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + unexpected(found) + ", expected " + std::string(expected);
}

// The wording follows the number of variants: none gives "nothing", one stands alone, two are
// joined by "or", and more become a list after "one of".
std::string unknown_variant(std::string_view found, const std::vector<std::string>& variants) {
  std::string out = "unknown variant `" + text::prefix_for_error(found) + "`, expected ";
  if (variants.empty()) return out + "nothing";
  if (variants.size() == 1) return out + "`" + variants[0] + "`";
  if (variants.size() == 2) return out + "`" + variants[0] + "` or `" + variants[1] + "`";
  out += "one of ";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i) out += ", ";
    out += "`" + variants[i] + "`";
  }
  return out;
}

}  // namespace decode_text

namespace decode_value {

std::string text(const Json& v) {
  if (!v.is_string()) throw DecodeError(decode_text::invalid_type(v, "a string"));
  return v.get<std::string>();
}

bool boolean(const Json& v) {
  if (!v.is_boolean()) throw DecodeError(decode_text::invalid_type(v, "a boolean"));
  return v.get<bool>();
}

// The first item that is not a string throws, so a partly read list is never returned.
std::vector<std::string> texts(const Json& v) {
  if (!v.is_array()) throw DecodeError(decode_text::invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : v) out.push_back(text(item));
  return out;
}

std::string variant(const Json& v, const std::vector<std::string>& variants) {
  if (!v.is_string()) throw DecodeError(decode_text::invalid_type(v, "variant identifier"));
  std::string s = v.get<std::string>();
  if (std::find(variants.begin(), variants.end(), s) == variants.end()) {
    throw DecodeError(decode_text::unknown_variant(s, variants));
  }
  return s;
}

// A number held as signed is accepted if it is not negative. So 7 passes, -1 is an invalid value,
// and 1.0 is an invalid type because floats are not converted.
std::uint64_t u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    throw DecodeError("invalid value: integer `" + v.dump() + "`, expected u64");
  }
  throw DecodeError(decode_text::invalid_type(v, "u64"));
}

}  // namespace decode_value

// ---- Fields

std::string FieldWords::out_of_range(const Json& v, std::string_view expected) const {
  return "invalid value: " + found(v) + ", expected " + std::string(expected);
}

namespace {
// Fields keeps only a pointer to its words, so the default ones need static lifetime.
const FieldWords kArgumentWords;
}  // namespace

// Starts at the root with an empty pointer and reads by key. The kind of value is not checked
// here: on anything but an object the key lookup finds nothing, so fields read as missing.
Fields::Fields(const Json& object, std::set<std::string> duplicates, std::string what)
    : Fields(object, std::move(duplicates), std::move(what), kArgumentWords, {}, {}, false) {}

Fields::Fields(const Json& value, std::set<std::string> duplicates, std::string what, const FieldWords& words,
               std::string pointer, std::vector<std::string> names, bool positional)
    : value_(&value),
      duplicates_(std::move(duplicates)),
      what_(std::move(what)),
      words_(&words),
      pointer_(std::move(pointer)),
      names_(std::move(names)),
      positional_(positional) {}

// Accepts a record either as an object read by key or as an array read by position in names. An
// array must have exactly as many items as names: with two names, one item reports "expected
// struct ... with 2 elements" and three report "expected fewer elements in array". Object keys are
// not checked here, only when a field is read.
Fields Fields::record(const Json& value, std::string_view what, std::vector<std::string> names,
                      std::set<std::string> duplicates, const FieldWords& words, std::string pointer) {
  const std::string expect = "struct " + std::string(what) + " with " + std::to_string(names.size()) + " element" +
                             (names.size() == 1 ? "" : "s");
  if (value.is_array()) {
    if (value.size() < names.size())
      throw DecodeError("invalid length " + std::to_string(value.size()) + ", expected " + expect +
                        words.after_value(pointer));
    if (value.size() > names.size())
      throw DecodeError("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array" +
                        words.after_value(pointer));
    return Fields(value, std::move(duplicates), std::string(what), words, std::move(pointer), std::move(names), true);
  }
  if (!value.is_object())
    throw DecodeError("invalid type: " + words.found(value) + ", expected " + expect + words.after_value(pointer));
  return Fields(value, std::move(duplicates), std::string(what), words, std::move(pointer), std::move(names), false);
}

// One pointer step from this value to the field: with names a and b, field b is "/1" in an array
// and "/b" in an object. The readers call required first, which throws for a name outside names_,
// so the index is in range.
std::string Fields::relative(std::string_view field) const {
  if (positional_) {
    auto it = std::find(names_.begin(), names_.end(), field);
    return "/" + std::to_string(it - names_.begin());
  }
  return "/" + pointer_token(field);
}

std::string Fields::child(std::string_view field) const { return pointer_ + relative(field); }

void Fields::refuse(const Json& v, std::string_view field, std::string_view expected) const {
  throw DecodeError("invalid type: " + words_->found(v) + ", expected " + std::string(expected) +
                    words_->after_value(child(field)));
}

// Parsed objects hold one value per key, so repeats are known only from the set passed in. The
// check runs when a field is read; a repeated key that nobody reads raises nothing. Arrays have no
// keys to repeat.
void Fields::check_duplicate(std::string_view field) const {
  if (!positional_ && duplicates_.count("/" + pointer_token(field))) {
    throw DecodeError("duplicate field `" + std::string(field) + "`" + words_->after_key(child(field)));
  }
}

// Returns nullptr for an absent field, but a pointer to the null value for one that is present and
// null. has and required treat that difference in their own ways.
const Json* Fields::raw(std::string_view field) const {
  if (positional_) {
    auto it = std::find(names_.begin(), names_.end(), field);
    if (it == names_.end()) return nullptr;
    // In range because record let the array through only with one item per name.
    return &(*value_)[static_cast<std::size_t>(it - names_.begin())];
  }
  check_duplicate(field);
  auto it = value_->find(field);
  return it == value_->end() ? nullptr : &*it;
}

// Null counts as absent here, which makes the optional readers accept it. A repeated key still
// throws, even if its value is null.
bool Fields::has(std::string_view field) const {
  const Json* v = raw(field);
  return v && !v->is_null();
}

// Null passes this check and is then refused by the caller's type test, so it is reported as a
// wrong type rather than a missing field.
const Json& Fields::required(std::string_view field) const {
  const Json* v = raw(field);
  // A missing field has no place of its own, so the position given is that of the enclosing value.
  if (!v) throw DecodeError("missing field `" + std::string(field) + "`" + words_->after_value(pointer_));
  return *v;
}

std::string Fields::text(std::string_view field) const {
  const Json& v = required(field);
  if (!v.is_string()) refuse(v, field, "a string");
  return v.get<std::string>();
}

// Only absence or null gives nullopt; a value of another type throws, whereas text_if answers
// nullopt for it.
std::optional<std::string> Fields::opt_text(std::string_view field) const {
  if (!has(field)) return std::nullopt;
  return text(field);
}

bool Fields::boolean(std::string_view field) const {
  const Json& v = required(field);
  if (!v.is_boolean()) refuse(v, field, "a boolean");
  return v.get<bool>();
}

std::optional<bool> Fields::opt_boolean(std::string_view field) const {
  if (!has(field)) return std::nullopt;
  return boolean(field);
}

std::uint64_t Fields::u64(std::string_view field) const {
  const Json& v = required(field);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // This test is true for unsigned numbers too, but they have already returned, so only signed
  // ones are left.
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    throw DecodeError(words_->out_of_range(v, "u64") + words_->after_value(child(field)));
  }
  // refuse always throws, so no return has to follow.
  refuse(v, field, "u64");
}

std::string Fields::variant(std::string_view field, const std::vector<std::string>& variants) const {
  const Json& v = required(field);
  if (!v.is_string()) refuse(v, field, "variant identifier");
  std::string s = v.get<std::string>();
  // The match is exact, letter case included.
  if (std::find(variants.begin(), variants.end(), s) == variants.end())
    throw DecodeError(decode_text::unknown_variant(s, variants) + words_->after_value(child(field)));
  return s;
}

// Unlike record, this takes only an object; an array is refused.
Fields Fields::object(std::string_view field, std::string what) const {
  const Json& v = required(field);
  if (!v.is_object()) refuse(v, field, what);
  // The child looks repeats up by a single step from itself, so the set is narrowed to what lies
  // below this field. The pointer grows instead, so that errors still give the full position.
  return Fields(v, duplicates_below(duplicates_, relative(field)), std::move(what), *words_, child(field), {}, false);
}

// The record may again be an array or an object, whichever form the enclosing value has.
Fields Fields::record(std::string_view field, std::string_view what, std::vector<std::string> names) const {
  const Json& v = required(field);
  return record(v, what, std::move(names), duplicates_below(duplicates_, relative(field)), *words_, child(field));
}

// The lenient readers from here on answer absent, null and wrongly typed values alike with
// nothing. A repeated key still throws, since raw checks it first.
std::optional<std::string> Fields::text_if(std::string_view field) const {
  const Json* v = raw(field);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> Fields::boolean_if(std::string_view field) const {
  const Json* v = raw(field);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// The result points into the JSON being read and is not a copy, so it lasts only as long as that
// value stays alive and unchanged. An empty array is still returned, not nullptr.
const Json* Fields::list_if(std::string_view field) const {
  const Json* v = raw(field);
  return v && v->is_array() ? v : nullptr;
}

}  // namespace vorlandine
