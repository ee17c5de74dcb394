/*
 * Reads the arguments of one call by key and turns each failure into an ArgError naming that key.
 * The constructors only record whether the arguments form an object and which keys were repeated;
 * nothing is thrown until a key is asked for. Each reader goes through lookup, most of them by way
 * of required, so the checks for unusable arguments, repeated keys and missing keys come before
 * any type check. Record and list readers pass on the repeated keys below their own value, so
 * nested fields can be checked as well.
 */
#include "lib/args.hpp"

#include "base/strict_json.hpp"

#include <algorithm>

namespace vorlandine {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

ArgError::ArgError(std::string key, std::string reason) : key_(std::move(key)), reason_(std::move(reason)) {}

// ---- Args

Args::Args(std::string command, std::string_view args_text) : command_(std::move(command)) {
  // Empty or whitespace-only text counts as an empty object, so a command without arguments works
  // and a required key is then reported as missing rather than as bad JSON.
  bool blank = std::all_of(args_text.begin(), args_text.end(),
                           [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
  if (blank) {
    object_ = Json::object();
    return;
  }
  auto parsed = parse_strict(args_text);
  if (!parsed || !parsed->value.is_object()) {
    usable_ = false;
    return;
  }
  object_ = std::move(parsed->value);
  duplicates_ = std::move(parsed->duplicates);
}

// The Read tag keeps this overload apart from the text one. duplicates_ stays empty here, because
// the caller has already ruled out repeated keys.
Args::Args(Read, std::string command, Json args) : command_(std::move(command)) {
  if (args.is_object()) object_ = std::move(args);
  else usable_ = false;
}

Args Args::of_value(std::string command, Json args) { return Args(Read{}, std::move(command), std::move(args)); }

const Json* Args::lookup(std::string_view key) {
  if (!usable_) {
    throw ArgError(std::string(key), "command " + command_ + " expected a value for key " + std::string(key) +
                                         " but the arguments were not a JSON object");
  }
  // Repeats are stored as JSON pointers, so key "rel" is looked up as "/rel". A repeat deeper
  // down, such as "/rel/x", does not stop this read.
  if (duplicates_.count("/" + pointer_token(key))) {
    throw ArgError(std::string(key), "duplicate field `" + std::string(key) + "`");
  }
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

const Json& Args::required(std::string_view key) {
  const Json* v = lookup(key);
  if (!v) {
    throw ArgError(std::string(key), "command " + command_ + " missing required key " + std::string(key));
  }
  return *v;
}

namespace {
// Decoders throw DecodeError without knowing the key; this adds it.
template <class F>
auto keyed(std::string_view key, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const DecodeError& e) {
    throw ArgError(std::string(key), e.what());
  }
}
}  // namespace

std::string Args::text(std::string_view key) {
  const Json& v = required(key);
  return keyed(key, [&] { return decode_value::text(v); });
}

std::string Args::take_text(std::string_view key) {
  required(key);
  Json& v = *object_.find(key);
  // text throws for a value that is not a string, so the move below always has one to take.
  if (!v.is_string()) return text(key);  // its type error
  std::string out = std::move(v.get_ref<std::string&>());
  // The key stays present but null, so a later opt_text gives none instead of a moved-from string.
  v = Json();
  return out;
}

std::optional<std::string> Args::opt_text(std::string_view key) {
  const Json* v = lookup(key);
  // Missing and null both give none, but unusable arguments or a repeated key still throw from
  // lookup.
  if (!v || v->is_null()) return std::nullopt;
  return keyed(key, [&] { return decode_value::text(*v); });
}

bool Args::boolean(std::string_view key) {
  const Json& v = required(key);
  return keyed(key, [&] { return decode_value::boolean(v); });
}

std::uint64_t Args::u64(std::string_view key) {
  const Json& v = required(key);
  return keyed(key, [&] { return decode_value::u64(v); });
}

std::vector<std::string> Args::text_list(std::string_view key) {
  const Json& v = required(key);
  return keyed(key, [&] { return decode_value::texts(v); });
}

const Json& Args::value(std::string_view key) {
  const Json& v = required(key);
  if (v.is_null()) throw ArgError(std::string(key), decode_text::invalid_type(v, "a value"));
  return v;
}

Fields Args::record_fields(std::string_view key, std::string_view what) {
  const Json& v = required(key);
  if (!v.is_object()) throw ArgError(std::string(key), decode_text::invalid_type(v, what));
  return Fields(v, duplicates_below(duplicates_, "/" + pointer_token(key)), std::string(what));
}

std::vector<Fields> Args::list_fields(std::string_view key, std::string_view what) {
  const Json& v = required(key);
  if (!v.is_array()) throw ArgError(std::string(key), decode_text::invalid_type(v, "a sequence"));
  const std::string base = "/" + pointer_token(key);
  std::vector<Fields> out;
  // Every item is checked to be an object before record_list decodes the first. Item 2 of "frames"
  // gets the repeats below "/frames/2".
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_object()) throw ArgError(std::string(key), decode_text::invalid_type(v[i], what));
    out.emplace_back(v[i], duplicates_below(duplicates_, base + "/" + std::to_string(i)), std::string(what));
  }
  return out;
}

}  // namespace vorlandine
