#include "lib/dispatcher.hpp"

#include "lib/strict_json.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

namespace vorlandine {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

ArgError::ArgError(std::string key, std::string reason) : key_(std::move(key)), reason_(std::move(reason)) {}

namespace decode_text {

std::string unexpected(const Json& found) {
  switch (found.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (found.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + found.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + found.dump() + "`";
    case Json::value_t::string:
      return "string " + found.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + unexpected(found) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view found, const std::vector<std::string>& variants) {
  std::string out = "unknown variant `" + std::string(found) + "`, expected ";
  if (variants.empty()) return out + "nothing";
  if (variants.size() == 1) return out + "`" + variants[0] + "`";
  if (variants.size() == 2) return out + "`" + variants[0] + "` or `" + variants[1] + "`";
  out += "one of ";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i) out += ", ";
    out += "`" + variants[i] + "`";
  }
  return out;
}

}  // namespace decode_text

namespace {

std::string as_text(const Json& v) {
  if (!v.is_string()) throw DecodeError(decode_text::invalid_type(v, "a string"));
  return v.get<std::string>();
}

bool as_bool(const Json& v) {
  if (!v.is_boolean()) throw DecodeError(decode_text::invalid_type(v, "a boolean"));
  return v.get<bool>();
}

std::uint64_t as_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    throw DecodeError("invalid value: integer `" + v.dump() + "`, expected u64");
  }
  throw DecodeError(decode_text::invalid_type(v, "u64"));
}

}  // namespace

// ---- Fields

Fields::Fields(const Json& object, std::set<std::string> duplicates, std::string what)
    : object_(object), duplicates_(std::move(duplicates)), what_(std::move(what)) {}

void Fields::check_duplicate(std::string_view field) const {
  if (duplicates_.count("/" + pointer_token(field))) {
    throw DecodeError("duplicate field `" + std::string(field) + "`");
  }
}

const Json* Fields::raw(std::string_view field) const {
  check_duplicate(field);
  auto it = object_.find(field);
  return it == object_.end() ? nullptr : &*it;
}

bool Fields::has(std::string_view field) const {
  const Json* v = raw(field);
  return v && !v->is_null();
}

const Json& Fields::required(std::string_view field) const {
  const Json* v = raw(field);
  if (!v) throw DecodeError("missing field `" + std::string(field) + "`");
  return *v;
}

std::string Fields::text(std::string_view field) const { return as_text(required(field)); }

std::optional<std::string> Fields::opt_text(std::string_view field) const {
  if (!has(field)) return std::nullopt;
  return as_text(*raw(field));
}

bool Fields::boolean(std::string_view field) const { return as_bool(required(field)); }

std::optional<bool> Fields::opt_boolean(std::string_view field) const {
  if (!has(field)) return std::nullopt;
  return as_bool(*raw(field));
}

std::uint64_t Fields::u64(std::string_view field) const { return as_u64(required(field)); }

std::string Fields::variant(std::string_view field, const std::vector<std::string>& variants) const {
  const Json& v = required(field);
  if (!v.is_string()) throw DecodeError(decode_text::invalid_type(v, "variant identifier"));
  std::string s = v.get<std::string>();
  if (std::find(variants.begin(), variants.end(), s) == variants.end()) {
    throw DecodeError(decode_text::unknown_variant(s, variants));
  }
  return s;
}

Fields Fields::object(std::string_view field, std::string what) const {
  const Json& v = required(field);
  if (!v.is_object()) throw DecodeError(decode_text::invalid_type(v, what));
  return Fields(v, duplicates_below(duplicates_, "/" + pointer_token(field)), std::move(what));
}

// ---- Args

Args::Args(std::string command, std::string_view args_text) : command_(std::move(command)) {
  bool blank = std::all_of(args_text.begin(), args_text.end(),
                           [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
  if (blank) {
    object_ = Json::object();
    return;
  }
  auto parsed = parse_strict(args_text);
  if (!parsed || !parsed->value.is_object()) {
    usable_ = false;
    return;
  }
  object_ = std::move(parsed->value);
  duplicates_ = std::move(parsed->duplicates);
}

const Json* Args::lookup(std::string_view key) {
  if (!usable_) {
    throw ArgError(std::string(key), "command " + command_ + " expected a value for key " + std::string(key) +
                                         " but the arguments were not a JSON object");
  }
  if (duplicates_.count("/" + pointer_token(key))) {
    throw ArgError(std::string(key), "duplicate field `" + std::string(key) + "`");
  }
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

const Json& Args::required(std::string_view key) {
  const Json* v = lookup(key);
  if (!v) {
    throw ArgError(std::string(key), "command " + command_ + " missing required key " + std::string(key));
  }
  return *v;
}

namespace {
template <class F>
auto keyed(std::string_view key, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const DecodeError& e) {
    throw ArgError(std::string(key), e.what());
  }
}
}  // namespace

std::string Args::text(std::string_view key) {
  const Json& v = required(key);
  return keyed(key, [&] { return as_text(v); });
}

std::optional<std::string> Args::opt_text(std::string_view key) {
  const Json* v = lookup(key);
  if (!v || v->is_null()) return std::nullopt;
  return keyed(key, [&] { return as_text(*v); });
}

bool Args::boolean(std::string_view key) {
  const Json& v = required(key);
  return keyed(key, [&] { return as_bool(v); });
}

std::uint64_t Args::u64(std::string_view key) {
  const Json& v = required(key);
  return keyed(key, [&] { return as_u64(v); });
}

std::vector<std::string> Args::text_list(std::string_view key) {
  const Json& v = required(key);
  return keyed(key, [&] {
    if (!v.is_array()) throw DecodeError(decode_text::invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    for (const auto& item : v) out.push_back(as_text(item));
    return out;
  });
}

const Json& Args::value(std::string_view key) {
  const Json& v = required(key);
  if (v.is_null()) throw ArgError(std::string(key), decode_text::invalid_type(v, "a value"));
  return v;
}

Fields Args::record_fields(std::string_view key, std::string_view what) {
  const Json& v = required(key);
  if (!v.is_object()) throw ArgError(std::string(key), decode_text::invalid_type(v, what));
  return Fields(v, duplicates_below(duplicates_, "/" + pointer_token(key)), std::string(what));
}

std::vector<Fields> Args::list_fields(std::string_view key, std::string_view what) {
  const Json& v = required(key);
  if (!v.is_array()) throw ArgError(std::string(key), decode_text::invalid_type(v, "a sequence"));
  const std::string base = "/" + pointer_token(key);
  std::vector<Fields> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_object()) throw ArgError(std::string(key), decode_text::invalid_type(v[i], what));
    out.emplace_back(v[i], duplicates_below(duplicates_, base + "/" + std::to_string(i)), std::string(what));
  }
  return out;
}

// ---- Responder

struct Responder::State {
  Reply reply;
  std::atomic<bool> answered{false};

  bool claim() { return !answered.exchange(true); }

  ~State() {
    if (!answered.load() && reply) reply(Answer::error("the command ended without an answer"));
  }
};

Responder::Responder(Reply reply) : state_(std::make_shared<State>()) { state_->reply = std::move(reply); }

void Responder::ok(const Json& result) const {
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
  std::sort(out.begin(), out.end());
  return out;
}

// ---- Runtime

struct Runtime::Pools {
  asio::thread_pool workers;
  asio::thread_pool blocking;
  Pools(std::size_t w, std::size_t b) : workers(w), blocking(b) {}
};

Runtime::Runtime(std::size_t workers, std::size_t blocking) {
  if (workers == 0) workers = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  if (blocking == 0) blocking = 1;
  pools_ = std::make_unique<Pools>(workers, blocking);
}

Runtime::~Runtime() { join(); }

void Runtime::spawn(std::function<void()> task) { asio::post(pools_->workers, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) { asio::post(pools_->blocking, std::move(task)); }

void Runtime::join() {
  pools_->workers.join();
  pools_->blocking.join();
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
    reply(Answer::error("Command " + std::string(name) + " not allowed by ACL"));
    return;
  }
  // The reply is shared so that an unknown name can still be answered here.
  auto shared = std::make_shared<Reply>(std::move(reply));
  if (!dispatch_command(name, args_text, [shared](Answer a) { (*shared)(std::move(a)); })) {
    (*shared)(Answer::error(not_found_text(name)));
  }
}

}  // namespace vorlandine
