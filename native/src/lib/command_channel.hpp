#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "lib/command_table.hpp"

namespace vorlandine {

// The program's own commands (the dispatcher), given the call's arguments as read;
// answers exactly once, on any thread.
using Dispatch = std::function<void(std::string_view name, Json args, Reply)>;

// Between the page's messages and the dispatcher: decodes the call, applies the
// permission list and answers the few shell commands the page uses.
class CommandChannel {
 public:
  explicit CommandChannel(Dispatch dispatch);
  void handle(std::string_view message, std::string_view window_label, bool local_origin, Reply reply) const;

 private:
  Dispatch dispatch_;
};

}  // namespace vorlandine
