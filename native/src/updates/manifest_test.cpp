/*
 * Feeds manifest bodies, address templates and dates to the parsing functions and compares the
 * results; no request is sent. Bodies are read against the running version 1.0.4 on linux and
 * x86_64, so whether a case is an offer, no update or a failure depends on its JSON alone.
 */
#include "updates/manifest.hpp"

#include <gtest/gtest.h>

namespace vorlandine::updates {
namespace {

const Semver kRunning = std::get<Semver>(parse_semver("1.0.4"));

TEST(Manifest, ReadsTheOfferForThisSystem) {
  auto d = read_manifest(R"({"version":"1.0.5","notes":"New","pub_date":"2026-01-02T03:04:05.678+01:00",
                             "platforms":{"linux-x86_64":{"url":"https://u/v1/a.tar","signature":"c2ln"},
                                          "windows-x86_64":{"url":"x","signature":"y"}}})",
                         kRunning, "linux", "x86_64");
  ASSERT_TRUE(std::holds_alternative<UpdateDescription>(d));
  const auto& u = std::get<UpdateDescription>(d);
  EXPECT_EQ(u.version, "1.0.5");
  EXPECT_EQ(u.notes, "New");
  // 2026-01-02 is day 20455, so 20455 * 86400 + 11045 - 3600 = 1767319445 seconds, here in
  // milliseconds.
  EXPECT_EQ(u.published_at, 1767319445000);  // 02:04:05 UTC, the fraction dropped
  EXPECT_EQ(u.archive_url, "https://u/v1/a.tar");
  EXPECT_EQ(u.signature, "c2ln");

  // Without `platforms` the address and signature come from the top level, and `name` stands in
  // for `version`.
  auto flat = read_manifest(R"({"name":"2.0.0","url":"https://u/v1/b","signature":"s"})", kRunning, "linux", "x86_64");
  ASSERT_TRUE(std::holds_alternative<UpdateDescription>(flat));
  EXPECT_EQ(std::get<UpdateDescription>(flat).notes, std::nullopt);
  EXPECT_EQ(std::get<UpdateDescription>(flat).published_at, std::nullopt);
}

TEST(Manifest, TheRunningVersionOrAnOlderOneIsNoUpdate) {
  // A pre-release sorts before its release, so 1.0.4-beta.9 is older than 1.0.4.
  for (const char* v : {"1.0.4", "1.0.3", "1.0.4-beta.9", "0.9.0"}) {
    std::string m = std::string(R"({"version":")") + v + R"(","url":"u","signature":"s"})";
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(read_manifest(m, kRunning, "linux", "x86_64"))) << v;
  }
}

// Each body in the table has one thing wrong, so the message names the check that stopped it.
// 2026-02-30 has the right shape and fails the range test, while "yesterday" fails on shape.
TEST(Manifest, SaysWhatIsMissingOrWrong) {
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      {R"({"version":"1.0.5","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.5","url":"u"})", "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.5","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       "the platform `linux-x86_64` was not found in the response `platforms` object"},
      {R"({"version":"1.0.5","pub_date":"yesterday","url":"u","signature":"s"})",
       "invalid value for `pub_date`: not an RFC 3339 date and time"},
      {R"({"version":"1.0.5","pub_date":"2026-02-30T00:00:00Z","url":"u","signature":"s"})",
       "invalid value for `pub_date`: a part of the date or time is out of range"},
      {R"({"version":"one","url":"u","signature":"s"})", "invalid semantic version: \"one\""},
  };
  for (const auto& c : cases) {
    auto out = read_manifest(c.body, kRunning, "linux", "x86_64");
    ASSERT_TRUE(std::holds_alternative<CheckFailure>(out)) << c.body;
    EXPECT_EQ(std::get<CheckFailure>(out).message, c.message);
    EXPECT_EQ(std::get<CheckFailure>(out).reason, FailureReason::other);
  }
  // Valid JSON that is not an object fails, as does text that does not parse.
  EXPECT_TRUE(std::holds_alternative<CheckFailure>(read_manifest("[1]", kRunning, "linux", "x86_64")));
  EXPECT_TRUE(std::holds_alternative<CheckFailure>(read_manifest("not json", kRunning, "linux", "x86_64")));
}

TEST(Manifest, FillsEveryPlaceholderAlsoWhenEncoded) {
  EXPECT_EQ(fill_placeholders("https://h/v1/{{target}}/%7B%7Barch%7D%7D/{{current_version}}/{{bundle_type}}", "1.0.4",
                              "linux", "x86_64"),
            "https://h/v1/linux/x86_64/1.0.4/tar");
}

TEST(Manifest, DatesCountFromWholeSecondsInUtc) {
  EXPECT_EQ(std::get<std::int64_t>(parse_rfc3339("1970-01-01T00:00:00Z")), 0);
  // The day before 1970 is day -1, and -86400 + 86399 = -1.
  EXPECT_EQ(std::get<std::int64_t>(parse_rfc3339("1969-12-31T23:59:59Z")), -1);
  // 2000-03-01 is day 11017, which gives 951868800; the offset of -19800 is subtracted and so adds
  // 19800.
  EXPECT_EQ(std::get<std::int64_t>(parse_rfc3339("2000-03-01T00:00:00-05:30")), 951868800 + 19800);
}

}  // namespace
}  // namespace vorlandine::updates
