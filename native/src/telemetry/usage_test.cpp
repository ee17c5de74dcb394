/*
 * Pins the exact text and boundaries of usage events by running literal inputs through the
 * telemetry functions. Page events go through one helper that flattens an accepted event or a
 * refusal into a single string, so one table covers both outcomes. Dates are built at noon UTC
 * because period keys and install ages are worked out in local time. In the counter and file tests
 * the order of lines matters: each step starts from the counters or the file that the steps before
 * it left.
 */
#include "telemetry/usage.hpp"

#include "lib/test_support.hpp"

#include <gtest/gtest.h>

namespace vorlandine::telemetry {
namespace {

using namespace std::chrono;
using vorlandine::testing::read_text;
using vorlandine::testing::TempDir;
using vorlandine::testing::write_text;

// Noon UTC keeps the local date whatever zone the test runs in, within eleven hours.
UtcTime noon(year_month_day d) { return time_point_cast<system_clock::duration>(sys_days{d} + 12h); }

// Properties are appended as " key=value" in their reported order, so an event with none yields
// its bare name. Parsing sits outside the try block, so a malformed literal is not turned into a
// "refused:" result.
std::string decoded(const char* json) {
  Json v = Json::parse(json);
  try {
    UsageEvent e = decode_page_event(Fields(v, {}, "event"));
    std::string out(usage_name(e.kind));
    for (auto& [k, val] : report_properties(e)) out += " " + k + "=" + val;
    return out;
  } catch (const DecodeError& e) {
    return std::string("refused: ") + e.what();
  }
}

TEST(UsageEvents, PageEventsAsTheHostAcceptsThem) {
  struct Case {
    const char* event;
    const char* result;
  };
  // The play counts sit on both edges of each bucket, and 0 shares the bucket of 1. The value
  // 4294967296 is 2^32, one past the largest u32, so it is refused with another message than -1.
  // Built-in format ids match by exact case: "DG-MODERN" is reported as "user", which also keeps a
  // writer's own format name out of the report.
  const Case cases[] = {
      {R"({"name":"play_opened","playsInFolder":0})", "play_opened plays=1"},
      {R"({"name":"play_opened","playsInFolder":2})", "play_opened plays=2-5"},
      {R"({"name":"play_opened","playsInFolder":5})", "play_opened plays=2-5"},
      {R"({"name":"play_opened","playsInFolder":6})", "play_opened plays=6-20"},
      {R"({"name":"play_opened","playsInFolder":20})", "play_opened plays=6-20"},
      {R"({"name":"play_opened","playsInFolder":21})", "play_opened plays=21+"},
      {R"({"name":"play_opened","playsInFolder":-1})", "refused: invalid value: integer `-1`, expected u64"},
      {R"({"name":"play_opened","playsInFolder":1.5})", "refused: invalid type: floating point `1.5`, expected u64"},
      {R"({"name":"play_opened","playsInFolder":4294967296})",
       "refused: invalid value: integer `4294967296`, expected u32"},
      {R"({"name":"surface_shown","surface":"board"})", "surface_shown surface=board"},
      {R"({"name":"surface_shown","surface":"corkboard"})",
       "refused: unknown variant `corkboard`, expected one of `script`, `board`, `outline`, `cast`, `changes`, "
       "`format-designer`"},
      {R"({"name":"format_saved"})", "format_saved"},
      {R"({"name":"format_saved","x":1})", "refused: unknown field `x`, there are no fields"},
      {R"({"name":"pdf_exported","kind":"whole"})", "refused: missing field `format`"},
      {R"({"name":"pdf_exported","kind":"range","format":"dg-modern"})", "pdf_exported kind=range format=dg-modern"},
      {R"({"name":"pdf_exported","kind":"sides","format":"DG-MODERN"})", "pdf_exported kind=sides format=user"},
      {R"({"name":"pdf_exported","kind":"whole","format":"my own format"})", "pdf_exported kind=whole format=user"},
      {R"({"name":"error_shown","code":"E-SAVE"})", "error_shown code=E-SAVE"},
      {R"({"name":"error_shown","code":"E-SAVE","message":"x"})",
       "refused: unknown field `message`, expected `code`"},
      {R"({"kind":"whole"})", "refused: missing field `name`"},
      {R"({"name":"app_launched"})",
       "refused: unknown variant `app_launched`, expected one of `play_opened`, `surface_shown`, `pdf_exported`, "
       "`format_saved`, `error_shown`"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.event), c.result) << c.event;
  // Only the start of the message is compared, so the text after the variant is not pinned. Unlike
  // an unknown format, an unknown code is refused.
  EXPECT_TRUE(decoded(R"({"name":"error_shown","code":"e-save"})").starts_with("refused: unknown variant `e-save`"));
}

TEST(UsageEvents, PlainVersions) {
  for (const char* ok : {"1.0.0", "10.20.3000", "0.0.0"}) EXPECT_EQ(plain_version(ok), ok);
  // "1.02.3" fails for its leading zero and "1.2.12345" for five digits, while the four digits of
  // 3000 above pass.
  for (const char* bad : {"1.02.3", "1.2", "1.2.3.4", "1.2.3-beta.1", "1.2.12345", ""}) EXPECT_FALSE(plain_version(bad));
}

TEST(UsageEvents, PeriodKeysAndInstallAge) {
  EXPECT_EQ(period_key(Period::day, noon(2026y / 3 / 9)), "2026-03-09");
  EXPECT_EQ(period_key(Period::week, noon(2026y / 3 / 9)), "2026-W11");
  EXPECT_EQ(period_key(Period::month, noon(2026y / 3 / 9)), "2026-03");
  // The year in a week key is that of the ISO week. 1 January 2027 is a Friday in the week begun
  // on Monday 28 December 2026, so it stays in 2026-W53.
  EXPECT_EQ(period_key(Period::week, noon(2026y / 12 / 31)), "2026-W53");
  EXPECT_EQ(period_key(Period::week, noon(2027y / 1 / 1)), "2026-W53");
  EXPECT_EQ(period_key(Period::week, noon(2027y / 1 / 4)), "2027-W01");

  Counted c{"2026-03-01", std::nullopt, std::nullopt, std::nullopt};
  // Counting from 1 March, day 6 is still fresh, days 7 to 29 are recent and day 30 is earlier.
  EXPECT_EQ(install_age(c, noon(2026y / 3 / 7)), InstallAge::fresh);
  EXPECT_EQ(install_age(c, noon(2026y / 3 / 8)), InstallAge::recent);
  EXPECT_EQ(install_age(c, noon(2026y / 3 / 30)), InstallAge::recent);
  EXPECT_EQ(install_age(c, noon(2026y / 3 / 31)), InstallAge::earlier);
  EXPECT_EQ(install_age(c, noon(2026y / 2 / 1)), InstallAge::fresh);  // clock set back

  // A period with no key yet is due.
  EXPECT_TRUE(period_is_due(c, Period::day, noon(2026y / 3 / 9)));
  advance_counter(c, Period::day, noon(2026y / 3 / 9));
  advance_counter(c, Period::day, noon(2026y / 3 / 8));  // never moves back
  EXPECT_EQ(c.day, "2026-03-09");
  EXPECT_FALSE(period_is_due(c, Period::day, noon(2026y / 3 / 9)));
  EXPECT_TRUE(period_is_due(c, Period::day, noon(2026y / 3 / 10)));

  // The fields are filled by position: seven empty strings stand before the period, so a field
  // added to UsageEvent shifts them.
  QueuedEvent day{UsageEvent{UsageKind::copy_active, {}, {}, {}, {}, {}, {}, {}, Period::day, InstallAge::fresh},
                  noon(2026y / 3 / 9)};
  EXPECT_FALSE(is_stale_copy_active(day, noon(2026y / 3 / 9) + 1h));
  EXPECT_TRUE(is_stale_copy_active(day, noon(2026y / 3 / 10)));
}

TEST(UsageEvents, TheCountersFile) {
  TempDir tmp;
  const auto file = tmp.path() / "app" / "active.json";
  // Loading when there is no file also writes one, which the next line reads.
  Counted fresh = load_counters(file, "2026-03-01");
  EXPECT_EQ(read_text(file), R"({"first":"2026-03-01"})");
  fresh.week = "2026-W11";
  save_counters(fresh, file);
  EXPECT_EQ(read_text(file), R"({"first":"2026-03-01","week":"2026-W11"})");
  // The stored first date wins over the one passed in.
  EXPECT_EQ(load_counters(file, "2027-01-01"), fresh);

  // An impossible date, a missing first date, a non-object and a wrong type each fall back to the
  // date passed in.
  for (const char* bad : {R"({"first":"2026-02-30"})", R"({"day":"2026-03-01"})", "[]", R"({"first":1})"}) {
    write_text(file, bad);
    EXPECT_EQ(load_counters(file, "2026-04-01").first, "2026-04-01") << bad;
  }
  // The data folder was made today here: it is not older than now.
  EXPECT_EQ(first_use_date(tmp.path(), system_clock::now()), local_date(system_clock::now()));
  EXPECT_EQ(first_use_date(tmp.path() / "missing", noon(2026y / 3 / 9)), "2026-03-09");
}

TEST(UsageEvents, TheBatchBodyIsCompactWithKeysInByteOrder) {
  UsageEvent opened;
  opened.kind = UsageKind::play_opened;
  opened.plays = plays_bucket(3);
  std::vector<QueuedEvent> batch = {{UsageEvent{}, noon(2026y / 3 / 1)}, {opened, noon(2026y / 3 / 1)}};
  // The stamp is given version first but written in key order, and the queued times do not appear
  // in the body.
  EXPECT_EQ(build_usage_body(batch, Stamp{"1.4.2", "linux", "x86_64", "6.1.0", "download"}),
            R"({"arch":"x86_64","channel":"download","events":[{"name":"app_launched","props":{}},)"
            R"({"name":"play_opened","props":{"plays":"2-5"}}],"os":"6.1.0","platform":"linux","version":"1.4.2"})");

  // Codes "0" to "100" make one event too many for the limit of 100, so the oldest is dropped and
  // "1" is in front.
  std::vector<QueuedEvent> queue;
  for (int i = 0; i < 101; ++i) {
    UsageEvent e;
    e.kind = UsageKind::error_shown;
    e.code = std::to_string(i);
    push_event(queue, QueuedEvent{e, noon(2026y / 3 / 1)});
  }
  ASSERT_EQ(queue.size(), 100u);
  EXPECT_EQ(queue.front().event.code, "1");
  EXPECT_EQ(queue.back().event.code, "100");
}

}  // namespace
}  // namespace vorlandine::telemetry
