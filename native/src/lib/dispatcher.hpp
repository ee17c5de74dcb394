#pragma once
// The host's one entry for the page's calls. A call is a command name and its
// arguments as JSON text; it is answered exactly once, with a JSON result or an
// error text. Commands on the main side answer before dispatch returns, on the
// calling thread; the others run on the runtime's worker pool and answer there.
//
// Modules add their commands through CommandTable::add from their own files:
//
//   void add_settings_commands(CommandTable& t, ...) {
//     t.add("get_settings", Runs::task, [](Args&) { return read_settings(); });
//     t.add("update_settings", Runs::task, [](Args& a) {
//       const Json& patch = a.record("patch", "SettingsPatch");
//       ...
//     });
//   }
//
// A body returns its JSON result or throws CommandError with the writer's text.
// Arguments are read through Args in the command's declared order; the first one
// that cannot be read ends the call with the invalid-args text, before anything
// else of the body runs.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlandine {

using Json = nlohmann::ordered_json;

// One answer: ok with the result's JSON text, or not ok with the error text
// (plain text, not JSON-quoted).
struct Answer {
  bool ok = false;
  std::string text;

  // Text that is not UTF-8 is answered with U+FFFD in its place, never dropped.
  static Answer value(const Json& result) {
    return {true, result.dump(-1, ' ', false, Json::error_handler_t::replace)};
  }
  static Answer error(std::string message) { return {false, std::move(message)}; }
};

using Reply = std::function<void(Answer)>;

// Thrown by a body: the call is answered with this text.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

// The arguments of one call.
class Args {
 public:
  Args(std::string command, std::string_view args_text);

  const std::string& command() const { return command_; }

  std::string text(std::string_view key);                 // required string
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
  std::string command_;
  Json object_;
  bool usable_ = true;  // false when the text was not a JSON object
  std::set<std::string> duplicates_;  // JSON pointers of repeated keys
};

// Answers a call exactly once. Copies share the one answer; when the last copy
// goes without an answer the call is answered with an error, never left hanging.
class Responder {
 public:
  explicit Responder(Reply reply);
  void ok(const Json& result) const;
  void fail(std::string message) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

enum class Runs { main, task };

using Body = std::function<Json(Args&)>;
// A body that answers later, e.g. after a dialog on the blocking pool.
using DeferredBody = std::function<void(Args&, Responder)>;

// Filled once at start-up, before the first dispatch; read without a lock after.
class CommandTable {
 public:
  // Adding a name twice is a programming error (std::logic_error).
  void add(std::string name, Runs runs, Body body);
  void add_deferred(std::string name, Runs runs, DeferredBody body);
  bool has(std::string_view name) const;
  std::optional<Runs> runs(std::string_view name) const;
  std::vector<std::string> names() const;

  struct Entry {
    Runs runs;
    DeferredBody body;
  };
  const Entry* find(std::string_view name) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

// The async runtime: a worker pool for commands and a separate pool for
// blocking work (dialogs, the system opener), so a long wait never starves
// commands.
class Runtime {
 public:
  explicit Runtime(std::size_t workers = 0, std::size_t blocking = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);
  // Waits for queued work to finish, then stops both pools.
  void join();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// Where events leave the host. The desktop layer delivers them to the page on
// the main thread; emit may be called from any thread and never waits for it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, Runtime& runtime);

  // Returns false, without answering, when no command has this exact name.
  bool dispatch_command(std::string_view name, std::string_view args_text, Reply reply) const;

  // The shim the shell holds: refuses names outside the permission list with
  // "Command {} not allowed by ACL", answers "Command {} not found" itself for
  // unknown names, and otherwise dispatches.
  void forward_to_dispatcher(std::string_view name, std::string_view args_text, Reply reply) const;

  // When set, only names it accepts reach the dispatcher.
  void set_permissions(std::function<bool(std::string_view)> allowed) { allowed_ = std::move(allowed); }

 private:
  const CommandTable& table_;
  Runtime& runtime_;
  std::function<bool(std::string_view)> allowed_;
};

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string not_found_text(std::string_view name);

}  // namespace vorlandine
