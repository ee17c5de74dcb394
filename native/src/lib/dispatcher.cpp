#include "lib/dispatcher.hpp"

#include "base/text.hpp"

#include <memory>

namespace vorlandine {

std::string not_found_text(std::string_view name) {
  return "Command " + text::prefix_for_error(name) + " not found";
}

// ---- Dispatcher

namespace {

void run_body(const CommandTable::Entry& entry, const std::string& name, std::string_view args_text,
              const Responder& responder) {
  try {
    Args args(name, args_text);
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

bool Dispatcher::dispatch_command(std::string_view name, std::string_view args_text, Reply reply) const {
  const CommandTable::Entry* entry = table_.find(name);
  if (!entry) return false;
  Responder responder(std::move(reply));
  if (entry->runs == Runs::main) {
    run_body(*entry, std::string(name), args_text, responder);
  } else {
    runtime_.spawn([entry, name = std::string(name), args = std::string(args_text), responder] {
      run_body(*entry, name, args, responder);
    });
  }
  return true;
}

void Dispatcher::forward_to_dispatcher(std::string_view name, std::string_view args_text, Reply reply) const {
  if (allowed_ && !allowed_(name)) {
    reply(Answer::error("Command " + text::prefix_for_error(name) + " not allowed by ACL"));
    return;
  }
  // The reply is shared so that an unknown name can still be answered here.
  auto shared = std::make_shared<Reply>(std::move(reply));
  if (!dispatch_command(name, args_text, [shared](Answer a) { (*shared)(std::move(a)); })) {
    (*shared)(Answer::error(not_found_text(name)));
  }
}

}  // namespace vorlandine
