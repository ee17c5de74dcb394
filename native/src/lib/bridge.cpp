/*
 * Carries calls, answers and events between the page and the host as JSON text. user_script gives
 * the page invoke and listen; invoke posts a message that parse_call reads, and reply_ok or
 * reply_error builds the answer it waits for. Events go the other way: emit_script builds a line
 * of script that runs the page's deliver function. Payloads and results are parsed and written out
 * again, so malformed text is never passed along.
 */
#include "lib/bridge.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"

#include <nlohmann/json.hpp>

namespace vorlandine::bridge {

namespace {
std::string clip(const std::string& s) { return text::prefix_for_error(s); }
}  // namespace

const std::string& user_script() {
  // Does nothing in a subframe, on a second run, or where the message handler is absent; the
  // handler name in the script must match kHandlerName. listen adds the handler before asking the
  // host, so an event arriving meanwhile is not lost, and takes it out again if the host refuses.
  // deliver loops over a copy, so handlers may unlisten while running, and rethrows their errors
  // from a timer so that the remaining handlers still run.
  static const std::string script = R"JS((() => {
  'use strict';
  if (window.top !== window || window.__VORLANDINE_NATIVE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vorlandine;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  const text = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));
  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      let message;
      try {
        message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
      } catch (e) {
        reject(text(e));
        return;
      }
      post(message).then((answer) => {
        let reply;
        try { reply = JSON.parse(answer); } catch (e) { reject('the host gave an unreadable answer'); return; }
        if (reply && reply.ok === true) resolve(reply.value); else reject(String(reply && reply.error));
      }, (e) => reject(text(e)));
    });
  }
  async function listen(event, handler) {
    const name = String(event);
    const entry = (payload) => handler(payload);
    let set = listeners.get(name);
    if (!set) { set = new Set(); listeners.set(name, set); }
    set.add(entry);
    try {
      await invoke('plugin:event|listen', { event: name });
    } catch (e) {
      set.delete(entry);
      throw e;
    }
    return () => {
      set.delete(entry);
      invoke('plugin:event|unlisten', { event: name }).catch(() => {});
    };
  }
  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const h of [...set]) {
      try { h(payload); } catch (e) { setTimeout(() => { throw e; }); }
    }
  }
  const fixed = { writable: false, configurable: false, enumerable: false };
  Object.defineProperty(window, '__VORLANDINE_NATIVE__', { value: Object.freeze({ invoke, listen }), ...fixed });
  Object.defineProperty(window, '__vorlandineDeliver', { value: deliver, ...fixed });
})();
)JS";
  return script;
}

std::optional<std::string> emit_script(std::string_view event, std::string_view payload_json) {
  auto payload = parse_bounded<nlohmann::json>(payload_json.empty() ? std::string_view("null") : payload_json);
  if (payload.is_discarded()) return std::nullopt;
  // The true asks for ASCII-only output: U+2028, which older JavaScript engines treat as a line
  // end inside a string, is written as an escape.
  const std::string name = nlohmann::json(std::string(event)).dump(-1, ' ', true);
  // The leading test makes the script do nothing on a page without the bridge.
  return "window.__vorlandineDeliver && window.__vorlandineDeliver(" + name + ", " +
         payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

std::string reply_ok(std::string_view result_json) {
  auto value = parse_bounded<nlohmann::json>(result_json.empty() ? std::string_view("null") : result_json);
  // A result that is not JSON still gets an answer, so the page's promise is rejected rather than
  // left waiting.
  if (value.is_discarded()) return reply_error("the host gave an unreadable answer");
  nlohmann::json reply = {{"ok", true}, {"value", std::move(value)}};
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string reply_error(std::string_view error_text) {
  nlohmann::json reply = {{"ok", false}, {"error", std::string(error_text)}};
  // Invalid UTF-8 in the error text is replaced; the default handler would throw. Non-ASCII stays
  // as it is, since the page parses this text and does not run it.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Call> parse_call(std::string_view message, std::string* error) {
  auto refuse = [error](std::string why) -> std::optional<Call> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // One strict reading: a repeated key anywhere is refused, never merged.
  std::string why;
  auto parsed = parse_strict(message, &why);
  // Only the too-deep reason is passed on; other parse errors become "not JSON".
  if (!parsed) return refuse(why == too_deep_text() ? why : "not JSON");
  if (!parsed->duplicates.empty()) {
    const std::string& at = *parsed->duplicates.begin();
    // The search starts after the leading slash, so "/command" is named alone while "/args/rel"
    // also gets its full pointer.
    return refuse("duplicate key `" + clip(pointer_leaf(at)) + "`" + (at.find('/', 1) == std::string::npos ? "" : " at " + clip(at)));
  }
  auto& j = parsed->value;
  if (!j.is_object()) return refuse("not an object");
  auto command = j.find("command");
  if (command == j.end() || !command->is_string()) return refuse("no command name");
  Call c;
  c.command = command->get<std::string>();
  auto args = j.find("args");
  // Missing args become an empty object. Any other kind of value, even null or an array, is passed
  // on unjudged.
  c.args = args == j.end() ? nlohmann::ordered_json::object() : std::move(*args);
  return c;
}

}  // namespace vorlandine::bridge
