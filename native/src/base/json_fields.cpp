#include "base/json_fields.hpp"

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
      return "string " + found.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + unexpected(found) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view found, const std::vector<std::string>& variants) {
  std::string out = "unknown variant `" + std::string(found) + "`, expected ";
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

Fields::Fields(const Json& object, std::set<std::string> duplicates, std::string what)
    : object_(object), duplicates_(std::move(duplicates)), what_(std::move(what)) {}

void Fields::check_duplicate(std::string_view field) const {
  if (duplicates_.count("/" + pointer_token(field))) {
    throw DecodeError("duplicate field `" + std::string(field) + "`");
  }
}

const Json* Fields::raw(std::string_view field) const {
  check_duplicate(field);
  auto it = object_.find(field);
  return it == object_.end() ? nullptr : &*it;
}

bool Fields::has(std::string_view field) const {
  const Json* v = raw(field);
  return v && !v->is_null();
}

const Json& Fields::required(std::string_view field) const {
  const Json* v = raw(field);
  if (!v) throw DecodeError("missing field `" + std::string(field) + "`");
  return *v;
}

std::string Fields::text(std::string_view field) const { return decode_value::text(required(field)); }

std::optional<std::string> Fields::opt_text(std::string_view field) const {
  if (!has(field)) return std::nullopt;
  return decode_value::text(*raw(field));
}

bool Fields::boolean(std::string_view field) const { return decode_value::boolean(required(field)); }

std::optional<bool> Fields::opt_boolean(std::string_view field) const {
  if (!has(field)) return std::nullopt;
  return decode_value::boolean(*raw(field));
}

std::uint64_t Fields::u64(std::string_view field) const { return decode_value::u64(required(field)); }

std::string Fields::variant(std::string_view field, const std::vector<std::string>& variants) const {
  return decode_value::variant(required(field), variants);
}

Fields Fields::object(std::string_view field, std::string what) const {
  const Json& v = required(field);
  if (!v.is_object()) throw DecodeError(decode_text::invalid_type(v, what));
  return Fields(v, duplicates_below(duplicates_, "/" + pointer_token(field)), std::move(what));
}

}  // namespace vorlandine
