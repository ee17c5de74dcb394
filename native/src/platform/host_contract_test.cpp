// The contract both hosts keep: the page's table of calls (page/src/storage/contract), run in
// the real program through the page's bridge. The Vitest runner holds the development host to
// the same table.
#include <gtest/gtest.h>

#include <regex>

#include "../../tests/desktop_harness.hpp"

namespace vorlandine::testing_desktop {
namespace {

// Built from __FILE__, the path the compiler was given for this source, so the tables are read
// from the source tree at run time and not from a copy beside the test program.
const fs::path kContractDir = fs::path(__FILE__).parent_path() / "../../../page/src/storage/contract";

json read_json(const fs::path& p) {
  std::ifstream in(p);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return json::parse(in);
}

// The value an earlier step kept: "$name.a.b".
const json* saved_value(const json& saved, const std::string& ref) {
  // The leading "$" is dropped and the rest split at the dots: "$made.id" walks to
  // saved["made"]["id"]. A part that is absent, or that is asked of something other than an
  // object, gives null, so list elements cannot be reached this way. The pointer leads into
  // `saved` itself and must not be kept across a change to it.
  std::stringstream parts(ref.substr(1));
  std::string part;
  const json* at = &saved;
  while (std::getline(parts, part, '.')) {
    if (!at->is_object() || !at->contains(part)) return nullptr;
    at = &(*at)[part];
  }
  return at;
}

bool is_ref(const json& v) { return v.is_string() && v.get<std::string>().starts_with("$"); }

// Rebuilds the arguments with each reference replaced by the saved value, type and all: with 7
// saved under made.id, {"id": "$made.id"} becomes {"id": 7}. Only a string that begins with "$"
// counts as a reference; one with "$" further in is passed on as text. An unknown reference
// throws, since the call would otherwise go out with the wrong arguments.
json substitute(const json& v, const json& saved) {
  if (is_ref(v)) {
    const json* found = saved_value(saved, v.get<std::string>());
    if (!found) throw std::runtime_error("nothing saved as " + v.get<std::string>());
    return *found;
  }
  if (v.is_object()) {
    json out = json::object();
    for (auto& [k, x] : v.items()) out[k] = substitute(x, saved);
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (auto& x : v) out.push_back(substitute(x, saved));
    return out;
  }
  return v;
}

bool has_type(const std::string& type, const json& v) {
  if (type == "any") return true;
  if (type == "string") return v.is_string();
  if (type == "number") return v.is_number();
  if (type == "boolean") return v.is_boolean();
  if (type == "null") return v.is_null();
  // A misspelt type in the table stops the test here instead of passing as a plain mismatch.
  throw std::runtime_error("unknown shape type " + type);
}

// Why `value` does not fit `shape`, or empty when it does; the same rules as the page's matcher.
std::string mismatch(const json& shape, const json& value, const json& saved, const std::string& at = "") {
  const std::string where = at.empty() ? "the answer" : at;
  // Strings are looked at first because two prefixes give them a meaning: "@" lists allowed types
  // and "$" names a saved value. Any other string falls through to the literal comparison at the
  // end.
  if (shape.is_string()) {
    const std::string s = shape.get<std::string>();
    if (s.starts_with("@")) {
      std::stringstream types(s.substr(1));
      // "@string|null" is tried as "string", then "null", and the first type that fits settles it.
      for (std::string t; std::getline(types, t, '|');)
        if (has_type(t, value)) return "";
      return where + " is " + value.dump() + ", not " + s;
    }
    if (s.starts_with("$")) {
      const json* want = saved_value(saved, s);
      if (!want) return "nothing saved as " + s;
      return *want == value ? "" : where + " is " + value.dump() + ", not " + want->dump() + " (" + s + ")";
    }
  }
  // This must come before the general object case, since {"@each": ...} is itself an object and
  // would otherwise be compared key by key. An empty list passes, as no element can fail.
  if (shape.is_object() && shape.contains("@each")) {
    if (!value.is_array()) return where + " is " + value.dump() + ", not a list";
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto m = mismatch(shape["@each"], value[i], saved, where + "[" + std::to_string(i) + "]"); !m.empty())
        return m;
    return "";
  }
  if (shape.is_object()) {
    if (!value.is_object()) return where + " is " + value.dump() + ", not an object";
    // Keys are checked in both directions, first for extras and then for gaps, so the answer must
    // have exactly the keys of the shape. A key whose value may be absent in meaning still has to
    // be present, for instance as null under "@string|null".
    for (auto& [k, _] : value.items())
      if (!shape.contains(k)) return where + " has the key " + k + " the contract does not name";
    for (auto& [k, s] : shape.items()) {
      if (!value.contains(k)) return where + " lacks the key " + k;
      if (auto m = mismatch(s, value[k], saved, where + "." + k); !m.empty()) return m;
    }
    return "";
  }
  if (shape.is_array()) {
    // Equal lengths are required before the loop, which indexes both lists with the same i.
    if (!value.is_array() || value.size() != shape.size())
      return where + " is " + value.dump() + ", not a list of " + std::to_string(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i)
      if (auto m = mismatch(shape[i], value[i], saved, where + "[" + std::to_string(i) + "]"); !m.empty()) return m;
    return "";
  }
  return shape == value ? "" : where + " is " + value.dump() + ", not " + shape.dump();
}

std::string missing_text(const std::string& key, const std::string& command) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " +
         key;
}

// What the step expects of this host: {ok}, {error}, {errorLike} or {missing}.
json expectation(const json& step) {
  // The host's own entry replaces the step's expectation whole and is not merged with it. That is
  // why judge reads the command from the step and only the outcome from here.
  if (step.contains("byHost") && step["byHost"].contains("native")) return step["byHost"]["native"];
  return step;
}

// Why the answer breaks the expectation, or empty when it keeps it.
std::string judge(const json& step, const json& answer, const json& saved) {
  const json want = expectation(step);
  const std::string command = step["command"];
  if (want.contains("ok")) {
    if (!answer.contains("ok")) return "refused with " + answer.value("error", json()).dump();
    return mismatch(want["ok"], answer["ok"], saved);
  }
  // From here on a refusal is due, so an answer without an error already breaks the expectation.
  if (!answer.contains("error")) return "answered " + answer.value("ok", json()).dump() + " where a refusal was due";
  // An error that is not a string is compared as its JSON text, so the checks below can treat both
  // alike.
  const std::string error = answer["error"].is_string() ? answer["error"].get<std::string>() : answer["error"].dump();
  if (want.contains("errorLike")) {
    // The pattern may match anywhere in the error and ignores case; {error} and {missing} below
    // demand the exact text.
    std::regex pattern(want["errorLike"].get<std::string>(), std::regex::icase | std::regex::ECMAScript);
    return std::regex_search(error, pattern) ? "" : "refused with \"" + error + "\", not like " + want["errorLike"].dump();
  }
  const std::string text = want.contains("missing") ? missing_text(want["missing"], command) : want["error"].get<std::string>();
  return error == text ? "" : "refused with \"" + error + "\", not \"" + text + "\"";
}

// One call through the page's own bridge, answered as {ok} or {error}.
json call_through_bridge(RunningProgram& p, const std::string& command, const json& args) {
  // The command and arguments are pasted in as JSON, which is also valid JavaScript, so quotes and
  // backslashes in them stay intact. The await sits inside the try so that a rejected promise
  // becomes {error} too.
  return p.eval("const b = window.__VORLANDINE_NATIVE__;"
                "try { return { ok: await b.invoke(" + json(command).dump() + ", " + args.dump() + ") }; }"
                "catch (e) { return { error: e }; }");
}

// A sorted set also drops repeats, and the set algorithms in the first test need sorted input.
std::set<std::string> names_in(const json& list) {
  std::set<std::string> out;
  for (auto& n : list) out.insert(n.get<std::string>());
  return out;
}

std::string listed(const std::set<std::string>& names) {
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none" : out;
}

// Each test gets its own display and home folder. The program from start() must end before the
// fixture does, because the destructor deletes the home it runs in; holding it in a local of the
// test body ensures that order.
struct HostContract : ::testing::Test {
  Xvfb x;
  fs::path home = make_temp_dir("contract");
  json calls = read_json(kContractDir / "calls.json");
  ~HostContract() override {
    // With an error code given, a removal that fails is ignored instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  std::unique_ptr<RunningProgram> start() {
    auto p = std::make_unique<RunningProgram>(x, home, RunningProgram::Options{});
    if (!p->connect()) throw std::runtime_error("the program never reached its driver: " + p->stderr_text());
    if (!p->wait_painted()) throw std::runtime_error("the page never painted: " + p->stderr_text());
    return p;
  }
};

// Compares three sets of names: with native {a, b} and contract {b, c}, a is reported as untested
// and c as unbuilt. A name that is both native and in the not-yet list is reported as well, so
// that list has to shrink as commands are built.
TEST_F(HostContract, NativeTableIsTheContractsCommandsAndNoneOfTheNotYetBuilt) {
  auto p = start();
  json answer = p->call("commands");
  ASSERT_TRUE(answer.value("ok", false)) << answer;
  const auto native = names_in(answer["names"]);
  std::set<std::string> in_contract;
  // Steps limited to another host by "only" are counted here too, so their commands must also
  // exist natively.
  for (auto& step : calls["steps"]) in_contract.insert(step["command"].get<std::string>());
  const auto not_yet = names_in(read_json(kContractDir / "not-native-yet.json")["commands"]);

  std::set<std::string> untested, unbuilt, both;
  std::set_difference(native.begin(), native.end(), in_contract.begin(), in_contract.end(),
                      std::inserter(untested, untested.end()));
  std::set_difference(in_contract.begin(), in_contract.end(), native.begin(), native.end(),
                      std::inserter(unbuilt, unbuilt.end()));
  std::set_intersection(native.begin(), native.end(), not_yet.begin(), not_yet.end(),
                        std::inserter(both, both.end()));
  EXPECT_TRUE(untested.empty()) << "native commands the contract does not call: " << listed(untested);
  EXPECT_TRUE(unbuilt.empty()) << "contract commands the program lacks: " << listed(unbuilt);
  EXPECT_TRUE(both.empty()) << "built natively, still listed as not yet: " << listed(both);
}

TEST_F(HostContract, RealProgramAnswersEveryCallAsTheContractSays) {
  auto p = start();
  for (auto& name : calls["unknownNames"]) {
    json answer = call_through_bridge(*p, name, json::object());
    // If the call succeeds there is no error to read and the null default fails the comparison.
    EXPECT_EQ(answer.value("error", json()), "Command " + name.get<std::string>() + " not found") << answer;
  }
  json saved = json::object();
  int n = 0;
  for (auto& step : calls["steps"]) {
    // Counted before the skip below, so the number in a failure is the step's position in the
    // table.
    ++n;
    if (step.value("only", "native") != "native") continue;
    const std::string command = step["command"];
    SCOPED_TRACE("step " + std::to_string(n) + ": " + command + " " + step["args"].dump());
    const json args = substitute(step["args"], saved);
    const json answer = call_through_bridge(*p, command, args);
    const std::string problem = judge(step, answer, saved);
    // A failed step does not end the run, so one pass can report several broken steps.
    EXPECT_EQ(problem, "") << "answer: " << answer.dump();
    // Saved only after judging, so a step's shape can refer to earlier answers but not to its own.
    // A refusal saves nothing.
    if (step.contains("save") && answer.contains("ok")) saved[step["save"].get<std::string>()] = answer["ok"];
  }
}

}  // namespace
}  // namespace vorlandine::testing_desktop
