#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vorlandine::bridge {

// Name of the script message handler the page's calls arrive on.
inline constexpr std::string_view kHandlerName = "vorlandine";

// The document-start script that defines window.__VORLANDINE_NATIVE__.
const std::string& user_script();

// Script that hands one host event to the page's listeners. The payload must be JSON;
// anything else is refused, so no text from disk can become script.
std::optional<std::string> emit_script(std::string_view event, std::string_view payload_json);

// One answer to a call, as the bridge script reads it.
std::string reply_ok(std::string_view result_json);
std::string reply_error(std::string_view error_text);

// A call as it arrives from the page: {"command": name, "args": {...}}. The
// arguments stay read, so a large one is never written out and read again.
struct Call {
  std::string command;
  nlohmann::ordered_json args;
};
// nullopt when the message is not one such call; `error` then says why.
std::optional<Call> parse_call(std::string_view message, std::string* error = nullptr);

}  // namespace vorlandine::bridge
