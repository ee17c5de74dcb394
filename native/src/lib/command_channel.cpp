#include "lib/command_channel.hpp"

#include "base/text.hpp"
#include "export/export_file.hpp"
#include "lib/bridge.hpp"
#include "lib/permissions.hpp"

namespace vorlandine {
namespace {

// The largest call the page sends is an export's Base64 at its limit; the rest of
// that message is a few names. Anything longer is refused before it is read.
constexpr std::size_t kMaxCallBytes = exports::kMaxExportBase64 + 64 * 1024;

// The command's name from the message's start, as the page writes it; empty when
// the message does not start so.
std::string_view leading_command(std::string_view message) {
  constexpr std::string_view start = "{\"command\":\"";
  if (!message.starts_with(start)) return {};
  const std::string_view rest = message.substr(start.size(), 64);
  const auto end = rest.find('"');
  return end == std::string_view::npos ? std::string_view() : rest.substr(0, end);
}

}  // namespace

CommandChannel::CommandChannel(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}

void CommandChannel::handle(std::string_view message, std::string_view window_label, bool local_origin,
                            Reply respond) const {
  if (message.size() > kMaxCallBytes) {
    const auto name = leading_command(message);
    if (name == "save_export" || name == "print_export") respond(Answer::error(std::string(exports::kTooLarge)));
    else respond(Answer::error("the call could not be read: it is too large"));
    return;
  }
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
