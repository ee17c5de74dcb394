/*
 * Holds the commands by name and gives each call its single answer. Plain bodies are wrapped as
 * deferred ones, so an entry has one shape and a dispatcher can run them all alike. Copies of a
 * Responder share one State, whose flag decides which answer goes out.
 */
#include "lib/command_table.hpp"

#include <algorithm>
#include <atomic>

namespace vorlandine {

// ---- Responder

struct Responder::State {
  Reply reply;
  std::atomic<bool> answered{false};

  // The exchange lets one caller through even when two threads answer at once; later answers are
  // dropped silently.
  bool claim() { return !answered.exchange(true); }

  ~State() {
    if (!answered.load() && reply) reply(Answer::error("the command ended without an answer"));
  }
};

Responder::Responder(Reply reply) : state_(std::make_shared<State>()) { state_->reply = std::move(reply); }

void Responder::ok(const Json& result) const {
  // The text is built before the claim, so if that throws the call is still open for an error
  // answer.
  Answer a = Answer::value(result);
  if (state_->claim()) state_->reply(std::move(a));
}

void Responder::fail(std::string message) const {
  if (state_->claim()) state_->reply(Answer::error(std::move(message)));
}

bool Responder::answered() const { return state_->answered.load(); }

// ---- CommandTable

void CommandTable::add(std::string name, Runs runs, Body body) {
  add_deferred(std::move(name), runs, [body = std::move(body)](Args& args, Responder r) { r.ok(body(args)); });
}

void CommandTable::add_deferred(std::string name, Runs runs, DeferredBody body) {
  if (entries_.count(name)) throw std::logic_error("command added twice: " + name);
  entries_.emplace(std::move(name), Entry{runs, std::move(body)});
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

bool CommandTable::has(std::string_view name) const { return find(name) != nullptr; }

std::optional<Runs> CommandTable::runs(std::string_view name) const {
  const Entry* e = find(name);
  if (!e) return std::nullopt;
  return e->runs;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : entries_) out.push_back(name);
  // The map has no order of its own, so sorting keeps the list stable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vorlandine
