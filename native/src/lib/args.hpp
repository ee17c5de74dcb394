#pragma once
// The arguments of one call, read in the command's declared order; the first
// one that cannot be read ends the call with the invalid-args text.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fields.hpp"

namespace vorlandine {

// Thrown by Args when an argument cannot be read; the dispatcher turns it into
// "invalid args `{key}` for command `{command}`: {reason}".
class ArgError : public std::exception {
 public:
  ArgError(std::string key, std::string reason);
  const std::string& key() const { return key_; }
  const std::string& reason() const { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string key_;
  std::string reason_;
};

// The arguments of one call.
class Args {
 public:
  Args(std::string command, std::string_view args_text);
  // Arguments the channel already read strictly (no repeated key anywhere).
  static Args of_value(std::string command, Json args);

  const std::string& command() const { return command_; }

  std::string text(std::string_view key);                 // required string
  // The same, moved out of the arguments: for the one read of a large value.
  std::string take_text(std::string_view key);
  std::optional<std::string> opt_text(std::string_view key);  // string or null/missing
  bool boolean(std::string_view key);
  std::uint64_t u64(std::string_view key);
  std::vector<std::string> text_list(std::string_view key);
  // A record: the value must be an object; `what` names it in type errors
  // ("struct FeedbackDraft"). Decode its fields through the callback; a
  // DecodeError it throws becomes this key's invalid-args text.
  template <class F>
  auto record(std::string_view key, std::string_view what, F&& decode) -> decltype(decode(std::declval<Fields&>())) {
    Fields fields = record_fields(key, what);
    try {
      return decode(fields);
    } catch (const DecodeError& e) {
      throw ArgError(std::string(key), e.what());
    }
  }
  // A list of records, each decoded like `record` (`frames`: list of PageFrame).
  template <class F>
  auto record_list(std::string_view key, std::string_view what, F&& decode)
      -> std::vector<decltype(decode(std::declval<Fields&>()))> {
    std::vector<Fields> items = list_fields(key, what);
    std::vector<decltype(decode(std::declval<Fields&>()))> out;
    try {
      for (auto& f : items) out.push_back(decode(f));
    } catch (const DecodeError& e) {
      throw ArgError(std::string(key), e.what());
    }
    return out;
  }
  // Any present, non-null value, for bodies that decode it themselves.
  const Json& value(std::string_view key);

 private:
  const Json& required(std::string_view key);
  const Json* lookup(std::string_view key);
  Fields record_fields(std::string_view key, std::string_view what);
  std::vector<Fields> list_fields(std::string_view key, std::string_view what);
  struct Read {};
  Args(Read, std::string command, Json args);
  std::string command_;
  Json object_;
  bool usable_ = true;  // false when the text was not a JSON object
  std::set<std::string> duplicates_;  // JSON pointers of repeated keys
};

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

}  // namespace vorlandine
