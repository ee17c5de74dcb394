#pragma once
// The command table: each command's name, where it runs and its body, and the
// one answer a call gets. A call is a command name and its arguments as JSON
// text; it is answered exactly once, with a JSON result or an error text.
// Commands on the main side answer before dispatch returns, on the calling
// thread; the others run on the runtime's worker pool and answer there.
//
// Modules add their commands through CommandTable::add from their own files:
//
//   void add_settings_commands(CommandTable& t, ...) {   // lib/commands_settings.cpp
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

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_fields.hpp"
#include "lib/args.hpp"

namespace vorlandine {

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

}  // namespace vorlandine
