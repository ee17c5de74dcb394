/*
 * Covers the checks made before a draft is sent and the handling of each kind of answer, without a
 * network. The validation tests pass drafts with a fixed identifier and compare the resulting JSON
 * or sentence. The sending tests replace the poster with a function that records each request and
 * returns a chosen answer, while the draft is really stored in a temporary folder. Recorded
 * requests then show which identifier went out, and the file shows whether the draft was kept.
 */
#include "feedback/send.hpp"

#include "lib/test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vorlandine::feedback {
namespace {

using vorlandine::testing::TempDir;
using F = telemetry::PostResult::Failure;

// Fixed, so that a whole body can be compared as text.
const std::string kId = "0f8e5e0e-1b2c-4d3e-8f40-123456789abc";

// Folds both outcomes into one string: the refusal's sentence or the JSON body. A body is
// recognised by its start, {"id":.
std::string check(const Draft& d, std::optional<std::string> details = std::nullopt) {
  auto out = validate_feedback_draft(Saved{d, kId}, details);
  if (auto* r = std::get_if<Refusal>(&out)) return r->text;
  return std::get<std::string>(out);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FeedbackValidation, Messages) {
  EXPECT_EQ(check(Draft{" \n\t ", "", false}), "Write a message first.");
  // Trimming decides whether there is a message at all, but the leading spaces are still sent.
  EXPECT_EQ(check(Draft{"  hi", "", false}), R"({"id":")" + kId + R"(","message":"  hi"})");
  EXPECT_EQ(check(Draft{repeat("a", 10000), "", false}).substr(0, 6), "{\"id\":");
  EXPECT_EQ(check(Draft{repeat("a", 10001), "", false}), "Shorten your message to 10,000 characters to send.");
  // A family of four people and a letter with two marks count one each.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  // Each family is 25 bytes and seven code points yet one character, so 10,000 of them pass the
  // count and, at 250,000 bytes, stay under the body limit.
  EXPECT_EQ(check(Draft{repeat(family, 10000), "", false}).substr(0, 6), "{\"id\":");
  EXPECT_EQ(check(Draft{repeat("e\u0301\u0323", 10001), "", false}),
            "Shorten your message to 10,000 characters to send.");
}

TEST(FeedbackValidation, EmailAddresses) {
  EXPECT_EQ(nlohmann::json::parse(check(Draft{"m", "  a.b+c@x-y.co  ", false}))["email"], "a.b+c@x-y.co");
  EXPECT_FALSE(nlohmann::json::parse(check(Draft{"m", "   ", false})).contains("email"));
  // The last address shows that a domain made of digits is accepted.
  for (const char* ok : {"a@b.co", "first.last+tag@sub.do-main.org", "x@123.456"})
    EXPECT_TRUE(email_has_accepted_form(ok)) << ok;
  // In turn: no dot, an empty label at the end, the start and the middle, a dash at either end of
  // a label, a space, a second '@', a letter outside ASCII and nothing before the '@'.
  for (const char* bad : {"a@b", "a@b.", "a@.b", "a@b..c", "a@-b.co", "a@b-.co", "a b@c.co", "a@b@c.co",
                          "\u00e9@x.co", "@x.co"})
    EXPECT_FALSE(email_has_accepted_form(bad)) << bad;
  // 64 + 1 + 186 + 3 bytes. The label of 186 letters passes because the total length is limited,
  // not that of a label.
  EXPECT_TRUE(email_has_accepted_form(std::string(64, 'a') + "@" + std::string(186, 'b') + ".co"));  // 254
  EXPECT_FALSE(email_has_accepted_form(std::string(64, 'a') + "@" + std::string(187, 'b') + ".co"));  // 255
  EXPECT_EQ(check(Draft{"m", "a@b", false}), "Check your email address.");
}

TEST(FeedbackValidation, DetailsAndTheBody) {
  const std::string unavailable = "Technical details are unavailable. Uncheck Include technical details to send.";
  EXPECT_EQ(check(Draft{"m", "", true}), unavailable);
  // One byte over the limit gets the same sentence as details that are missing.
  EXPECT_EQ(check(Draft{"m", "", true}, std::string(65537, 'd')), unavailable);
  // ordered_json keeps the members as they were written; the plain json type would sort them and
  // hide their order.
  auto body = nlohmann::ordered_json::parse(check(Draft{"m", "a@b.co", true}, std::string(65536, 'd')));
  std::vector<std::string> keys;
  for (auto& [k, _] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "message", "email", "details"}));
  // Details that are passed in but not asked for by the draft stay out of the body.
  EXPECT_FALSE(nlohmann::json::parse(check(Draft{"m", "", false}, "ignored")).contains("details"));
  EXPECT_EQ(std::get<Refusal>(validate_feedback_draft(Saved{Draft{"m", "", false}, std::nullopt}, {})).text, kNotSent);
  // 9,000 characters, each a letter under sixty marks: over a megabyte.
  std::string heavy = "e" + repeat("\u0301", 60);
  // Each character takes 1 + 60 × 2 = 121 bytes, so 9,000 make 1,089,000, over the 1,048,576
  // allowed. The count stays below 10,000, so the size check is the one that answers.
  EXPECT_EQ(check(Draft{repeat(heavy, 9000), "", false}), "This message is too large to send. Shorten it and try again.");
}

// The poster looks up `answer` at the moment of each call, so a test can change it between sends.
// Requests are recorded before the answer is made.
struct FeedbackSending : ::testing::Test {
  TempDir tmp;
  std::vector<telemetry::PostRequest> seen;
  std::function<telemetry::PostResult(const telemetry::PostRequest&)> answer;
  SendSetup setup() {
    return SendSetup{tmp.path() / "app", "https://feedback.example.test/v1/messages",
                     [this](const telemetry::PostRequest& r) {
                       seen.push_back(r);
                       return answer(r);
                     }};
  }
  std::string send(const Draft& d) {
    // No details are given, so a draft that asks for them would be refused before it is posted.
    auto r = send_feedback(setup(), d, std::nullopt);
    return r ? r->text : "sent";
  }
  std::string sent_id(std::size_t i) { return nlohmann::json::parse(seen.at(i).body)["id"]; }
  bool kept() { return std::filesystem::exists(tmp.path() / "app" / "feedback-draft.json"); }
};

TEST_F(FeedbackSending, EachAnswerOfTheService) {
  // The identifier is random, so a confirming answer has to copy it from the request.
  auto echo = [](long status) {
    return [status](const telemetry::PostRequest& r) {
      return telemetry::PostResult{F::none, status, nlohmann::json{{"id", nlohmann::json::parse(r.body)["id"]}}.dump()};
    };
  };
  auto body = [](long status, std::string text, F failure = F::none) {
    return [=](const telemetry::PostRequest&) { return telemetry::PostResult{failure, status, text}; };
  };
  const std::string refused = "The feedback service couldn't accept this message.";
  struct Case {
    std::function<telemetry::PostResult(const telemetry::PostRequest&)> answer;
    std::string result;
    bool kept;
  };
  // The echo case comes last because it removes the draft. Until then each case finds the same
  // stored draft and reuses its identifier. The reason that starts with a small letter shows that
  // known reasons are matched exactly.
  const Case cases[] = {
      {body(201, R"({"id":"another"})"), std::string(kNotSent), true},
      {body(201, "", F::answer_too_large), std::string(kNotSent), true},
      {body(200, ""), std::string(kNotSent), true},
      {body(422, R"({"reason":"Check your email address."})"), refused + " Check your email address.", true},
      {body(422, R"({"reason":"Technical details are too long."})"), refused + " Technical details are too long.", true},
      {body(422, R"({"reason":"This message is too large to send."})"), refused + " This message is too large to send.", true},
      {body(400, R"({"reason":"Shorten your message to 10,000 characters to send."})"),
       refused + " Shorten your message to 10,000 characters to send.", true},
      {body(422, R"({"reason":"check your email address."})"), refused, true},
      {body(422, "not json"), refused, true},
      {body(301, ""), std::string(kNotSent), true},
      {body(503, ""), std::string(kNotSent), true},
      {body(0, "", F::timeout), std::string(kNotSent), true},
      {body(0, "", F::connect), std::string(kOffline), true},
      {echo(201), "sent", false},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    EXPECT_EQ(send(Draft{"Hello", "", false}), c.result);
    EXPECT_EQ(kept(), c.kept) << c.result;
  }
  // Every attempt of the unchanged draft went out under one identifier.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(sent_id(i), sent_id(0));
  EXPECT_EQ(seen[0].url, "https://feedback.example.test/v1/messages");
  EXPECT_EQ(seen[0].content_type, "application/json");
  EXPECT_EQ(seen[0].limit, std::chrono::milliseconds(30000));
  EXPECT_EQ(seen[0].answer_limit, 4096u);
}

TEST_F(FeedbackSending, AnEditedDraftGoesOutUnderANewIdentifier) {
  answer = [](const telemetry::PostRequest&) { return telemetry::PostResult{F::connect, 0, ""}; };
  send(Draft{"Hello", "a@b.co", false});
  send(Draft{"Hello", "a@b.co", false});
  // Saving the edited draft drops the old identifier, so the send that follows has to create a new
  // one.
  ASSERT_FALSE(save_feedback_draft(tmp.path() / "app", Draft{"Hello", "a@b.com", false}));
  send(Draft{"Hello", "a@b.com", false});
  EXPECT_EQ(sent_id(0), sent_id(1));
  EXPECT_NE(sent_id(1), sent_id(2));
  // The blank draft removes the stored file first and is then refused by validation, so nothing is
  // posted.
  EXPECT_EQ(send(Draft{"", "", false}), "Write a message first.");
  EXPECT_FALSE(kept());  // an empty draft is kept as none
}

TEST_F(FeedbackSending, ASendInFlightHoldsTheDraftStore) {
  // Runs while the outer send holds the lock. The inner send is refused before it reaches the
  // poster, which also keeps this function from calling itself without end.
  answer = [this](const telemetry::PostRequest&) {
    EXPECT_EQ(send(Draft{"again", "", false}), kBusy);
    auto loaded = load_feedback_draft(tmp.path() / "app");
    EXPECT_EQ(std::get<Refusal>(loaded).text, kBusy);
    return telemetry::PostResult{F::none, 503, ""};
  };
  // The refused inner calls do not disturb the outer send, which still reports its own 503.
  EXPECT_EQ(send(Draft{"Hello", "", false}), kNotSent);
}

}  // namespace
}  // namespace vorlandine::feedback
