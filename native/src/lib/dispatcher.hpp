#pragma once
// The host's one entry for the page's calls: a command name and its arguments
// as JSON text, answered exactly once through the command table (see
// lib/command_table.hpp), on the calling thread for main-side commands and on
// the runtime's worker pool for the others.

#include <functional>
#include <string>
#include <string_view>

#include "lib/command_table.hpp"
#include "lib/runtime.hpp"

namespace vorlandine {

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, Runtime& runtime);

  // Returns false, without answering, when no command has this exact name.
  bool dispatch_command(std::string_view name, std::string_view args_text, Reply reply) const;

  // The shim the shell holds: refuses names outside the permission list with
  // "Command {} not allowed by ACL", answers "Command {} not found" itself for
  // unknown names, and otherwise dispatches.
  void forward_to_dispatcher(std::string_view name, std::string_view args_text, Reply reply) const;
  // The same with the arguments the channel already read.
  void forward_read_call(std::string_view name, Json args, Reply reply) const;

  // When set, only names it accepts reach the dispatcher.
  void set_permissions(std::function<bool(std::string_view)> allowed) { allowed_ = std::move(allowed); }

 private:
  struct CallArgs;
  bool dispatch(std::string_view name, CallArgs args, Reply reply) const;
  void forward(std::string_view name, CallArgs args, Reply reply) const;

  const CommandTable& table_;
  Runtime& runtime_;
  std::function<bool(std::string_view)> allowed_;
};

std::string not_found_text(std::string_view name);

}  // namespace vorlandine
