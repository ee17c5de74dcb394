#include "lib/command_channel.hpp"

#include "base/text.hpp"
#include "lib/bridge.hpp"
#include "lib/permissions.hpp"

namespace vorlandine {

CommandChannel::CommandChannel(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}

void CommandChannel::handle(std::string_view message, std::string_view window_label, bool local_origin,
                            Reply respond) const {
  std::string why;
  auto call = bridge::parse_call(message, &why);
  if (!call) {
    respond(Answer::error("the call could not be read: " + why));
    return;
  }
  if (auto refused = permissions::check_call(call->command, window_label, window_label, local_origin)) {
    respond(Answer::error(*refused));
    return;
  }
  if (call->command.starts_with("plugin:")) {
    // Events reach every listener the bridge holds; the subscription needs no host state.
    // The window keeps the system's title bar, so drag regions are accepted and do nothing.
    static constexpr std::string_view kAccepted[] = {"plugin:event|listen", "plugin:event|unlisten",
                                                     "plugin:window|start_dragging",
                                                     "plugin:window|internal_toggle_maximize"};
    for (auto name : kAccepted)
      if (call->command == name) {
        respond(Answer{true, "null"});
        return;
      }
    respond(Answer::error("Command " + text::prefix_for_error(call->command) + " not found"));
    return;
  }
  if (!dispatch_) {
    respond(Answer::error("Command " + text::prefix_for_error(call->command) + " not found"));
    return;
  }
  dispatch_(call->command, std::move(call->args), std::move(respond));
}

}  // namespace vorlandine
