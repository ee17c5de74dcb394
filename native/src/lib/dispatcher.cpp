/*
 * Finds a command by name, runs its body on the calling thread or a worker, and turns exceptions
 * into error answers. Calls through forward are checked against the permission list first and get
 * an answer for unknown names, while dispatch_command reports an unknown name by returning false.
 * Arguments travel as CallArgs and become Args only where the body runs.
 */
#include "lib/dispatcher.hpp"

#include "base/text.hpp"

#include <memory>
#include <optional>

namespace vorlandine {

std::string not_found_text(std::string_view name) {
  return "Command " + text::prefix_for_error(name) + " not found";
}

// ---- Dispatcher

// A call's arguments as they came: text still to read, or the channel's reading.
struct Dispatcher::CallArgs {
  std::string text;
  std::optional<Json> value;
  // Moves the parsed value out, so it may be called once per CallArgs.
  Args read(const std::string& name) && {
    return value ? Args::of_value(name, std::move(*value)) : Args(name, text);
  }
};

namespace {

void run_body(const CommandTable::Entry& entry, const std::string& name, Args& args, const Responder& responder) {
  try {
    entry.body(args, responder);
  } catch (const ArgError& e) {
    responder.fail(invalid_args_text(e.key(), name, e.reason()));
  } catch (const CommandError& e) {
    responder.fail(e.what());
  } catch (...) {
    // Never pass a library's own words to the page.
    responder.fail("the command " + name + " failed unexpectedly");
  }
}

}  // namespace

Dispatcher::Dispatcher(const CommandTable& table, Runtime& runtime) : table_(table), runtime_(runtime) {}

bool Dispatcher::dispatch(std::string_view name, CallArgs call_args, Reply reply) const {
  // Points into the table and is used later by the worker, so the table must outlive queued tasks.
  const CommandTable::Entry* entry = table_.find(name);
  if (!entry) return false;
  Responder responder(std::move(reply));
  if (entry->runs == Runs::main) {
    Args args = std::move(call_args).read(std::string(name));
    run_body(*entry, std::string(name), args, responder);
  } else {
    // Shared, not copied: the arguments may hold a whole export.
    auto held = std::make_shared<CallArgs>(std::move(call_args));
    // The name is copied because the caller's view may be gone when the worker starts. Text
    // arguments are also decoded there, not on the calling thread.
    runtime_.spawn([entry, name = std::string(name), held, responder] {
      Args args = std::move(*held).read(name);
      run_body(*entry, name, args, responder);
    });
  }
  return true;
}

bool Dispatcher::dispatch_command(std::string_view name, std::string_view args_text, Reply reply) const {
  return dispatch(name, CallArgs{std::string(args_text), std::nullopt}, std::move(reply));
}

void Dispatcher::forward(std::string_view name, CallArgs args, Reply reply) const {
  // With no list set, every name passes. The check precedes the lookup, so a refused name gets the
  // ACL text even if no such command exists.
  if (allowed_ && !allowed_(name)) {
    reply(Answer::error("Command " + text::prefix_for_error(name) + " not allowed by ACL"));
    return;
  }
  // The reply is shared so that an unknown name can still be answered here.
  auto shared = std::make_shared<Reply>(std::move(reply));
  if (!dispatch(name, std::move(args), [shared](Answer a) { (*shared)(std::move(a)); })) {
    (*shared)(Answer::error(not_found_text(name)));
  }
}

void Dispatcher::forward_to_dispatcher(std::string_view name, std::string_view args_text, Reply reply) const {
  forward(name, CallArgs{std::string(args_text), std::nullopt}, std::move(reply));
}

void Dispatcher::forward_read_call(std::string_view name, Json args, Reply reply) const {
  // The value is set, so read ignores the empty text.
  forward(name, CallArgs{{}, std::move(args)}, std::move(reply));
}

}  // namespace vorlandine
