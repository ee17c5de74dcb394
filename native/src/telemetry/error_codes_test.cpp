/*
 * Checks the code list, the log's merging and trimming, its strict reading and the time parser.
 * The log tests append with fixed times to a file in a temporary folder and read it back, so each
 * expected merge follows from the seconds added to one base time.
 */
#include "telemetry/error_codes.hpp"

#include "lib/test_support.hpp"

#include <gtest/gtest.h>

namespace vorlandine::telemetry {
namespace {

using namespace std::chrono;
using vorlandine::testing::read_text;
using vorlandine::testing::TempDir;
using vorlandine::testing::write_text;

const auto kNoon = time_point_cast<system_clock::duration>(sys_days{2026y / 3 / 1} + 12h);

TEST(ErrorCodes, TheListAndItsExactTexts) {
  EXPECT_EQ(error_codes().size(), 37u);
  EXPECT_EQ(error_codes().front(), "E-BOOT");
  // A position in the middle pins the order too: a code inserted earlier would shift this one.
  EXPECT_EQ(error_codes()[33], "E-UPDATE-RESTART");
  EXPECT_EQ(error_codes().back(), "E-OTHER");
  EXPECT_TRUE(parse_error_code("E-SAVE"));
  // Near misses: other case, a trailing space, a listed code with one character more, and nothing.
  for (const char* bad : {"e-save", "E-SAVE ", "E-SAVE-", ""}) EXPECT_FALSE(parse_error_code(bad)) << bad;
}

TEST(ErrorCodes, RepeatsWithinAMinuteMergeAndTheLogSlidesAtFifty) {
  TempDir tmp;
  const auto log = tmp.path() / "data" / "error-codes.json";
  // Showings at 0, 10 and 20 seconds become one entry with count 3 and the last time. An append
  // returns text only on failure, hence ASSERT_FALSE.
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(append_error_code(log, "E-SAVE", kNoon + seconds(10 * i)));
  auto entries = read_error_log(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], (Entry{"E-SAVE", "2026-03-01T12:00:20Z", 3}));

  // A minute apart, or another code between, never merges.
  ASSERT_FALSE(append_error_code(log, "E-SAVE", kNoon + 80s));
  ASSERT_FALSE(append_error_code(log, "E-WATCH", kNoon + 81s));
  // Only 2 seconds after the previous E-SAVE, but E-WATCH is now last, and just the last entry is
  // compared.
  ASSERT_FALSE(append_error_code(log, "E-SAVE", kNoon + 82s));
  EXPECT_EQ(read_error_log(log).size(), 4u);
  EXPECT_EQ(read_text(log).substr(0, 31), "[\n  {\n    \"code\": \"E-SAVE\",\n   ");
  EXPECT_NE(read_text(log).back(), '\n');

  // The codes alternate, so none of the 60 merge; with the 4 before them that makes 64, cut to 50.
  // The last, i = 59, is odd and so E-BINDER.
  for (int i = 0; i < 60; ++i)
    ASSERT_FALSE(append_error_code(log, i % 2 ? "E-BINDER" : "E-VERSIONS", kNoon + 100s + seconds(i)));
  entries = read_error_log(log);
  ASSERT_EQ(entries.size(), 50u);
  EXPECT_EQ(entries.back().code, "E-BINDER");
}

TEST(ErrorCodes, ALogItCannotUseReadsAsEmpty) {
  TempDir tmp;
  const auto log = tmp.path() / "error-codes.json";
  struct Case {
    const char* bytes;
    std::size_t entries;
  };
  const Case cases[] = {
      {R"({"code":"E-SAVE","at":"2026-03-01T12:00:00Z","count":1})", 0},
      {R"([{"code":"E-SAVE","count":1}])", 0},
      {R"([{"code":5,"at":"x"}])", 0},
      {R"([{"code":"E-SAVE","at":"2026-03-01T12:00:00Z"}])", 1},  // no count: shown once
      {R"([{"code":"E-NOPE","at":"2026-03-01T12:00:00Z"},{"code":"E-SAVE","at":"2026-03-01T12:00:01Z","extra":1}])", 1},
      // Read as strictly as written: a time in another form, which could carry any words, is left out.
      {R"([{"code":"E-SAVE","at":"/home/ada/Plays/Secret Play"},{"code":"E-SAVE","at":"2026-03-01T12:00:00+01:00"}])", 0},
      {R"([{"code":"E-SAVE","at":"2026-03-01T12:00:00Z","count":0}])", 0},
      {"not json", 0},
  };
  for (const auto& c : cases) {
    write_text(log, c.bytes);
    EXPECT_EQ(read_error_log(log).size(), c.entries) << c.bytes;
  }
  // What was left out is gone after the next append.
  write_text(log, cases[5].bytes);
  // Both entries of that case are dropped on reading, so there is nothing to merge with and the
  // count starts at 1.
  ASSERT_FALSE(append_error_code(log, "E-SAVE", kNoon));
  auto entries = read_error_log(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].count, 1u);
  EXPECT_EQ(read_text(log).find("Secret"), std::string::npos);
}

TEST(ErrorCodes, Rfc3339Times) {
  EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:00Z"), 0);
  // The offset is subtracted, so one o'clock at +01:00 is the epoch.
  EXPECT_EQ(parse_rfc3339("1970-01-01T01:00:00+01:00"), 0);
  // Fractions are checked for digits and then ignored.
  EXPECT_EQ(parse_rfc3339("2026-03-01T12:00:00.5Z"), parse_rfc3339("2026-03-01T12:00:00Z"));
  // A day February lacks, a date alone, a time without a zone, and a text too short.
  for (const char* bad : {"2026-02-30T00:00:00Z", "2026-03-01", "2026-03-01T12:00:00", "x"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

}  // namespace
}  // namespace vorlandine::telemetry
