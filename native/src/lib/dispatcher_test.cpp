/*
 * Exercises the dispatcher with a table of small commands that echo their decoded arguments,
 * report their thread or misbehave on purpose. The helper call sends a request through the
 * forwarding path and waits for its answer, so main and task commands are tested alike. Two case
 * tables cover the exact error texts and the successful results. The remaining tests call the
 * dispatcher directly to check threads, unknown names and permissions, and the table's refusal of
 * duplicate names.
 */
#include "lib/dispatcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace vorlandine {
namespace {

// A table with commands shaped like the real ones, so the decoding paths are
// exercised without the bodies of other modules.
struct Fixture : ::testing::Test {
  // Declared before the runtime, so it is destroyed after it: tasks hold pointers to entries in
  // this table.
  CommandTable table;
  Runtime runtime{2, 1};
  std::thread::id main_id = std::this_thread::get_id();

  Fixture() {
    table.add("vault_read", Runs::task, [](Args& a) { return Json{{"rel", a.text("rel")}}; });
    table.add("vault_pick_folder", Runs::task, [](Args& a) {
      // A missing key and an explicit null both come back empty, and both are answered as null.
      auto start = a.opt_text("start");
      auto message = a.opt_text("message");
      return Json{{"start", start ? Json(*start) : Json()}, {"message", message ? Json(*message) : Json()}};
    });
    table.add("quit_settled", Runs::main, [](Args& a) {
      // The order of these reads matters: when both arguments are bad, the error is about id.
      auto id = a.u64("id");
      bool go = a.boolean("go");
      return Json{{"id", id}, {"go", go}};
    });
    table.add("diagnostics_copy", Runs::task, [](Args& a) { return Json(a.text_list("formatsInUse")); });
    table.add("feedback_save", Runs::main, [](Args& a) {
      // The second argument is the wording used after "expected" when the draft is not an object.
      return a.record("draft", "struct FeedbackDraft", [](Fields& f) {
        return Json{{"message", f.text("message")}, {"email", f.text("email")}, {"includeDetails", f.boolean("includeDetails")}};
      });
    });
    table.add("telemetry_record", Runs::task, [](Args& a) {
      return a.record("event", "internally tagged enum TelemetryEvent", [](Fields& f) {
        // The list order shows in the error for an unknown variant, so reordering it changes the
        // expected text.
        return Json(f.variant("name", {"play_opened", "surface_shown", "format_saved"}));
      });
    });
    table.add("telemetry_page_error", Runs::task, [](Args& a) {
      // The result is dropped, but the read still makes name a required string.
      a.text("name");
      auto frames = a.record_list("frames", "struct PageFrame", [](Fields& f) { return f.u64("lineno") * 1000 + f.u64("colno"); });
      return Json(frames);
    });
    // 0xFF cannot occur in UTF-8, so this result tests how an answer with broken text is written
    // out.
    table.add("raw_bytes", Runs::task, [](Args&) { return Json(std::string("a\xff")); });
    table.add("where_am_i", Runs::main, [this](Args&) { return Json(std::this_thread::get_id() == main_id); });
    table.add("where_task", Runs::task, [this](Args&) { return Json(std::this_thread::get_id() == main_id); });
    table.add("fails", Runs::main, [](Args&) -> Json { throw CommandError("no vault is open"); });
    // An int is not a standard exception, so only the catch-all handler can turn it into an
    // answer.
    table.add("throws_int", Runs::task, [](Args&) -> Json { throw 42; });
    // The responder is dropped unused, and the caller must still hear that the command ended
    // without an answer.
    table.add_deferred("forgets", Runs::task, [](Args&, Responder) {});
    // Only the first answer counts; the second ok and the late fail must be ignored.
    table.add_deferred("twice", Runs::main, [](Args&, Responder r) {
      r.ok(1);
      r.ok(2);
      r.fail("late");
    });
  }

  // Dispatches and waits for the one answer; fails the test on a second one.
  Answer call(std::string_view name, std::string_view args) {
    Dispatcher d(table, runtime);
    // The answers, mutex and condition variable are shared with the callback, which copies the
    // pointers. An answer that arrives after the wait has timed out then still finds them alive.
    auto answers = std::make_shared<std::vector<Answer>>();
    auto mu = std::make_shared<std::mutex>();
    auto cv = std::make_shared<std::condition_variable>();
    d.forward_to_dispatcher(name, args, [=](Answer a) {
      std::lock_guard lock(*mu);
      answers->push_back(std::move(a));
      cv->notify_all();
    });
    std::unique_lock lock(*mu);
    // The predicate is tested before sleeping, so a main command that has already answered does
    // not wait. Ten seconds is the limit for a worker.
    cv->wait_for(lock, std::chrono::seconds(10), [&] { return !answers->empty(); });
    // Catches a missing answer, and a second one if it has arrived by now.
    EXPECT_EQ(answers->size(), 1u);
    return answers->empty() ? Answer::error("no answer") : answers->front();
  }
};

TEST_F(Fixture, DecodingErrorsNameKeyCommandAndReason) {
  struct Case {
    const char* name;
    const char* args;
    const char* error;
  };
  // Type and value errors differ: 1.5 is the wrong type for a u64, while -1 is an integer of the
  // wrong value. An array and broken JSON share one message, because neither is an object. Names
  // must match exactly, so a capital or a trailing space makes a command unknown; the space is
  // kept in the text, which is why two stand before "not found".
  const Case cases[] = {
      {"vault_read", "{}", "invalid args `rel` for command `vault_read`: command vault_read missing required key rel"},
      {"vault_read", R"({"rel":null})", "invalid args `rel` for command `vault_read`: invalid type: null, expected a string"},
      {"vault_read", R"({"rel":5})", "invalid args `rel` for command `vault_read`: invalid type: integer `5`, expected a string"},
      {"vault_read", R"({"rel":"a","rel":"b"})", "invalid args `rel` for command `vault_read`: duplicate field `rel`"},
      {"vault_read", "[1]", "invalid args `rel` for command `vault_read`: command vault_read expected a value for key rel but the arguments were not a JSON object"},
      {"vault_read", "{bad", "invalid args `rel` for command `vault_read`: command vault_read expected a value for key rel but the arguments were not a JSON object"},
      {"vault_pick_folder", R"({"start":true})", "invalid args `start` for command `vault_pick_folder`: invalid type: boolean `true`, expected a string"},
      {"quit_settled", R"({"id":3,"go":"yes"})", "invalid args `go` for command `quit_settled`: invalid type: string \"yes\", expected a boolean"},
      {"quit_settled", R"({"id":-1,"go":true})", "invalid args `id` for command `quit_settled`: invalid value: integer `-1`, expected u64"},
      {"quit_settled", R"({"id":1.5,"go":true})", "invalid args `id` for command `quit_settled`: invalid type: floating point `1.5`, expected u64"},
      // The first argument that fails decides.
      {"quit_settled", R"({"go":"yes"})", "invalid args `id` for command `quit_settled`: command quit_settled missing required key id"},
      {"diagnostics_copy", R"({"formatsInUse":"x"})", "invalid args `formatsInUse` for command `diagnostics_copy`: invalid type: string \"x\", expected a sequence"},
      {"diagnostics_copy", R"({"formatsInUse":["a",{}]})", "invalid args `formatsInUse` for command `diagnostics_copy`: invalid type: map, expected a string"},
      {"feedback_save", R"({"draft":[]})", "invalid args `draft` for command `feedback_save`: invalid type: sequence, expected struct FeedbackDraft"},
      {"feedback_save", R"({"draft":{"message":"m","includeDetails":true}})", "invalid args `draft` for command `feedback_save`: missing field `email`"},
      {"feedback_save", R"({"draft":{"message":"m","email":null,"includeDetails":true}})", "invalid args `draft` for command `feedback_save`: invalid type: null, expected a string"},
      {"feedback_save", R"({"draft":{"message":"m","message":"n","email":"","includeDetails":true}})", "invalid args `draft` for command `feedback_save`: duplicate field `message`"},
      {"telemetry_record", R"({"event":{"name":"nope"}})", "invalid args `event` for command `telemetry_record`: unknown variant `nope`, expected one of `play_opened`, `surface_shown`, `format_saved`"},
      {"telemetry_page_error", R"({"name":"E","frames":[{"lineno":1,"colno":2},{"lineno":3,"lineno":3,"colno":4}]})",
       "invalid args `frames` for command `telemetry_page_error`: duplicate field `lineno`"},
      {"telemetry_page_error", R"({"name":"E","frames":[{"lineno":1}]})",
       "invalid args `frames` for command `telemetry_page_error`: missing field `colno`"},
      {"telemetry_page_error", R"({"name":"E","frames":[7]})",
       "invalid args `frames` for command `telemetry_page_error`: invalid type: integer `7`, expected struct PageFrame"},
      {"Vault_read", R"({"rel":"a"})", "Command Vault_read not found"},
      {"vault_read ", R"({"rel":"a"})", "Command vault_read  not found"},
      {"fails", "{}", "no vault is open"},
      {"throws_int", "{}", "the command throws_int failed unexpectedly"},
      {"forgets", "{}", "the command ended without an answer"},
  };
  for (const auto& c : cases) {
    Answer a = call(c.name, c.args);
    EXPECT_FALSE(a.ok) << c.name << " " << c.args;
    // The whole text is compared, so any change of wording in the decoding errors shows up here.
    EXPECT_EQ(a.text, c.error) << c.name << " " << c.args;
  }
}

// Unknown keys are ignored even when repeated, unlike a repeated key that the command reads. The
// id 18446744073709551615 is the largest u64 and would lose digits if it passed through a double.
// The command twice gets empty text, which is not valid JSON, and still succeeds because its body
// reads no argument. The 0xFF byte comes back as the three bytes of U+FFFD.
TEST_F(Fixture, ValuesDecodeAndExtraKeysAreIgnored) {
  struct Case {
    const char* name;
    const char* args;
    const char* result;
  };
  const Case cases[] = {
      {"vault_read", R"({"rel":"a.fountain","junk":1,"junk":2})", R"({"rel":"a.fountain"})"},
      {"vault_pick_folder", "{}", R"({"start":null,"message":null})"},
      {"vault_pick_folder", R"({"start":null,"message":"m"})", R"({"start":null,"message":"m"})"},
      {"quit_settled", R"({"id":18446744073709551615,"go":false})", R"({"id":18446744073709551615,"go":false})"},
      {"diagnostics_copy", R"({"formatsInUse":["a","b"]})", R"(["a","b"])"},
      {"feedback_save", R"({"draft":{"message":"m","email":"e","includeDetails":true,"extra":1}})",
       R"({"message":"m","email":"e","includeDetails":true})"},
      {"twice", "", "1"},
      {"raw_bytes", "{}", "\"a\xef\xbf\xbd\""},
      {"telemetry_page_error", R"({"name":"E","frames":[{"lineno":1,"colno":2},{"colno":4,"lineno":3}]})", "[1002,3004]"},
  };
  for (const auto& c : cases) {
    Answer a = call(c.name, c.args);
    EXPECT_TRUE(a.ok) << c.name << " " << a.text;
    EXPECT_EQ(a.text, c.result) << c.name;
  }
}

TEST_F(Fixture, MainCommandsAnswerBeforeDispatchReturnsOnTheCallingThread) {
  Dispatcher d(table, runtime);
  std::optional<Answer> got;
  // The callback writes to a local without a lock, which works because a main command answers
  // during this call.
  EXPECT_TRUE(d.dispatch_command("where_am_i", "{}", [&](Answer a) { got = a; }));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->text, "true");
}

TEST_F(Fixture, TaskCommandsAnswerOnAWorker) {
  Dispatcher d(table, runtime);
  std::promise<Answer> p;
  std::atomic<bool> returned{false};
  // The answer may not come before dispatch has returned.
  std::promise<void> gate;
  // A shared future can be copied along with the lambda that holds it; a plain future cannot.
  auto gate_f = gate.get_future().share();
  // Added after the dispatcher was built and still found, since the dispatcher refers to the table
  // and keeps no copy.
  table.add("gated", Runs::task, [gate_f](Args&) {
    gate_f.wait();
    return Json(true);
  });
  // The body waits for a gate that opens only on the next line. Run on this thread, it would block
  // here for good, so getting past this call shows that a worker has it.
  EXPECT_TRUE(d.dispatch_command("gated", "{}", [&](Answer a) { p.set_value(a); }));
  gate.set_value();
  auto f = p.get_future();
  // The bounded wait makes a lost answer fail the test instead of hanging it.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(call("where_task", "{}").text, "false");
}

TEST_F(Fixture, UnknownNameIsNotAnsweredByTheDispatcher) {
  Dispatcher d(table, runtime);
  bool answered = false;
  // False tells the caller that the name is unknown and that replying is left to it.
  EXPECT_FALSE(d.dispatch_command("nope", "{}", [&](Answer) { answered = true; }));
  EXPECT_FALSE(answered);
}

TEST_F(Fixture, PermissionListRefusesBeforeDispatch) {
  Dispatcher d(table, runtime);
  // Refuses a command that does exist. Had it run, the answer would have been "no vault is open",
  // so the ACL text proves the body was not reached.
  d.set_permissions([](std::string_view n) { return n != "fails"; });
  std::optional<Answer> got;
  d.forward_to_dispatcher("fails", "{}", [&](Answer a) { got = a; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "Command fails not allowed by ACL");
}

TEST(CommandTable, RefusesTheSameNameTwice) {
  CommandTable t;
  t.add("x", Runs::main, [](Args&) { return Json(); });
  // The second entry differs in where it runs, but the name alone decides. The clash is thrown
  // while the table is being filled, before any call.
  EXPECT_THROW(t.add("x", Runs::task, [](Args&) { return Json(); }), std::logic_error);
}

}  // namespace
}  // namespace vorlandine
