/*
 * Checks how crash records are built, judged, written, pruned and read back, using real files in a
 * temporary folder. Two builders make a valid record of each kind through new_crash_record, and
 * the validity test changes one thing in such a record per case, so a wrong verdict points at a
 * single rule. The file tests share a fixture whose crashes folder does not exist until something
 * is written into it. The builders stamp a fixed time but draw a fresh id on each call, so a test
 * that compares records must keep the one it made.
 */
#include "telemetry/crash_record.hpp"

#include "lib/test_support.hpp"

#include <gtest/gtest.h>

namespace vorlandine::telemetry {
namespace {

using namespace std::chrono;
using vorlandine::testing::read_text;
using vorlandine::testing::write_text;

// A fixed moment makes the stamped time and the file name predictable. The sum has whole-second
// precision, so it is cast to the clock's own duration, the type new_crash_record takes.
const auto kAt = time_point_cast<system_clock::duration>(sys_days{2026y / 3 / 1} + 9h + 15min + 2s);

// The default frame has a function and a line but no column, so the tests also see how an absent
// field is treated. An empty list gives a record that fails the validity test.
CrashRecord native(std::vector<Frame> frames = {Frame{"vorlandine::run", 12, std::nullopt}}) {
  return new_crash_record(CrashKind::native_panic, "NativePanic", std::move(frames), "1.0.4", "6.1.0", "x86_64", kAt);
}

// Page frames carry positions only; the same frame with a function name would make the record
// invalid.
CrashRecord page(std::vector<Frame> frames = {Frame{std::nullopt, 3, 4}}) {
  return new_crash_record(CrashKind::page_error, "TypeError", std::move(frames), "1.0.4", "6.1.0", "x86_64", kAt);
}

TEST(CrashRecord, NewRecordsAreStampedAndValid) {
  CrashRecord r = native();
  EXPECT_EQ(r.at, "2026-03-01T09:15:02Z");
  EXPECT_EQ(r.id.size(), 36u);
  // The second call has the same time, so only the id can keep two crashes within one second from
  // sharing a file name.
  EXPECT_NE(r.id, native().id);
  EXPECT_TRUE(crash_record_is_valid(r));
  // The name takes the time without its colons, 09:15:02 becoming 091502, followed by the id.
  EXPECT_EQ(record_file_name(r), "2026-03-01T091502Z-" + r.id + ".json");
  // The comparison is exact: keys keep this order, no spaces are written, and the absent colno is
  // left out instead of appearing as null.
  EXPECT_EQ(record_json(r), R"({"id":")" + r.id +
                                R"(","kind":"native_panic","name":"NativePanic","version":"1.0.4","os":"6.1.0",)"
                                R"("arch":"x86_64","frames":[{"function":"vorlandine::run","lineno":12}],)"
                                R"("at":"2026-03-01T09:15:02Z"})");
  EXPECT_EQ(first_three_dot_parts("10.0.22631.4890"), "10.0.22631");
  EXPECT_TRUE(linux_os_is_valid(os_version_text())) << os_version_text();
}

TEST(CrashRecord, ValidityTest) {
  struct Case {
    const char* what;
    std::function<void(CrashRecord&)> change;
    bool valid;
  };
  // Returns a change that assigns one member. Pointer and value are captured by copy, because the
  // change runs after the call to set has ended.
  auto set = [](auto member, auto value) { return [=](CrashRecord& r) { r.*member = value; }; };
  const Case cases[] = {
      {"version 0.10.0", set(&CrashRecord::version, std::string("0.10.0")), true},
      {"version beta", set(&CrashRecord::version, std::string("1.2.3-beta.4")), true},
      {"version alpha.0", set(&CrashRecord::version, std::string("1.2.3-alpha.0")), true},
      {"version 1.2", set(&CrashRecord::version, std::string("1.2")), false},
      {"version 01.2.3", set(&CrashRecord::version, std::string("01.2.3")), false},
      {"version 1.2.12345", set(&CrashRecord::version, std::string("1.2.12345")), false},
      {"version rc", set(&CrashRecord::version, std::string("1.2.3-rc.1")), false},
      {"version beta.04", set(&CrashRecord::version, std::string("1.2.3-beta.04")), false},
      {"version beta", set(&CrashRecord::version, std::string("1.2.3-beta")), false},
      {"version beta.1.2", set(&CrashRecord::version, std::string("1.2.3-beta.1.2")), false},
      {"os release suffix", set(&CrashRecord::os, std::string("6.1.0-18-amd64")), false},
      {"os two parts", set(&CrashRecord::os, std::string("6.1")), false},
      {"os leading zero", set(&CrashRecord::os, std::string("6.01.0")), false},
      {"arch amd64", set(&CrashRecord::arch, std::string("amd64")), false},
      {"arch X86_64", set(&CrashRecord::arch, std::string("X86_64")), false},
      {"arch aarch64", set(&CrashRecord::arch, std::string("aarch64")), true},
      {"id upper", [](CrashRecord& r) { for (auto& c : r.id) c = static_cast<char>(toupper(c)); }, false},
      {"id braces", [](CrashRecord& r) { r.id = "{" + r.id.substr(1, 34) + "}"; }, false},
      {"id no hyphens", [](CrashRecord& r) { std::erase(r.id, '-'); }, false},
      {"id version 1", [](CrashRecord& r) { r.id[14] = '1'; }, false},
      {"id variant", [](CrashRecord& r) { r.id[19] = 'c'; }, false},
      {"at offset", set(&CrashRecord::at, std::string("2026-03-01T10:15:02.5+01:00")), true},
      {"at 30 February", set(&CrashRecord::at, std::string("2026-02-30T10:15:02Z")), false},
      {"at no zone", set(&CrashRecord::at, std::string("2026-03-01T10:15:02")), false},
      {"name page's", set(&CrashRecord::name, std::string("TypeError")), false},
      {"no frames", [](CrashRecord& r) { r.frames.clear(); }, false},
      {"65 frames", [](CrashRecord& r) { r.frames.assign(65, Frame{"a::b", std::nullopt, std::nullopt}); }, false},
      {"64 frames", [](CrashRecord& r) { r.frames.assign(64, Frame{"a::b", std::nullopt, std::nullopt}); }, true},
      {"function main", [](CrashRecord& r) { r.frames = {Frame{"main", 1, std::nullopt}}; }, false},
      {"function non-ascii", [](CrashRecord& r) { r.frames = {Frame{"a::é", std::nullopt, std::nullopt}}; }, false},
      {"function 257 bytes", [](CrashRecord& r) { r.frames = {Frame{"a::" + std::string(254, 'x'), std::nullopt, std::nullopt}}; }, false},
      {"function 256 bytes", [](CrashRecord& r) { r.frames = {Frame{"a::" + std::string(253, 'x'), std::nullopt, std::nullopt}}; }, true},
      {"function pointer", [](CrashRecord& r) { r.frames = {Frame{"a::f(int*)", std::nullopt, std::nullopt}}; }, false},
      {"only colno", [](CrashRecord& r) { r.frames = {Frame{std::nullopt, std::nullopt, 4}}; }, false},
      {"lineno 0", [](CrashRecord& r) { r.frames = {Frame{std::nullopt, 0, std::nullopt}}; }, false},
      {"lineno max", [](CrashRecord& r) { r.frames = {Frame{std::nullopt, 10'000'000, std::nullopt}}; }, true},
      {"lineno over", [](CrashRecord& r) { r.frames = {Frame{std::nullopt, 10'000'001, std::nullopt}}; }, false},
  };
  for (const auto& c : cases) {
    // A fresh record for each case keeps one change from leaking into the next.
    CrashRecord r = native();
    c.change(r);
    EXPECT_EQ(crash_record_is_valid(r), c.valid) << c.what;
  }
  // Called directly, because os_is_valid follows the platform of the build. Build 19045 passes and
  // 19044 fails; six digits pass, while seven digits or a leading zero fail.
  EXPECT_TRUE(windows_os_is_valid("10.0.19045"));
  EXPECT_TRUE(windows_os_is_valid("10.0.226310"));
  for (const char* os : {"10.0.19044", "10.0.019045", "10.0.2263100", "6.1.7601"}) EXPECT_FALSE(windows_os_is_valid(os)) << os;

  // A page frame may lack its column but may not name a function, although a::b is accepted in a
  // native frame.
  EXPECT_TRUE(crash_record_is_valid(page()));
  EXPECT_TRUE(crash_record_is_valid(page({Frame{std::nullopt, 3, std::nullopt}})));
  EXPECT_FALSE(crash_record_is_valid(page({Frame{"a::b", 3, 4}})));
  CrashRecord unknown_name = page();
  // Names are matched with their case, so this spelling is not on the list.
  unknown_name.name = "typeerror";
  EXPECT_FALSE(crash_record_is_valid(unknown_name));
}

struct CrashFolder : ::testing::Test {
  vorlandine::testing::TempDir tmp;
  // Only computes the path, which lets a test check that nothing was created there.
  std::filesystem::path folder() const { return tmp.path() / "crashes"; }
  void put(const std::string& name, const std::string& content = "{}") { write_text(folder() / name, content); }
};

TEST_F(CrashFolder, AnInvalidRecordCreatesNothing) {
  // With no frames the record is refused before the folder is made, and the variant holds the text
  // instead of a path.
  EXPECT_EQ(std::get<std::string>(write_crash_record(folder(), native({}))), "Invalid stack record");
  EXPECT_FALSE(std::filesystem::exists(folder()));
}

TEST_F(CrashFolder, WritesReadBackAndPruneToTwenty) {
  // The seconds run from 10 to 34. These 25 files and the new record make 26, so pruning to 20
  // removes the six oldest, 10 to 15, and leaves 16 at the front of the list.
  for (int i = 0; i < 25; ++i) put("2020-01-01T0000" + std::to_string(10 + i) + "Z-old.json");
  // The next three entries neither count towards the twenty nor get deleted: another extension, an
  // upper-case extension, and a directory whose name matches.
  put("notes.txt");
  put("a.JSON");
  std::filesystem::create_directories(folder() / "x.json");
  CrashRecord r = native();
  auto written = write_crash_record(folder(), r);
  ASSERT_EQ(written.index(), 0u);
  auto files = list_crash_files(folder());
  ASSERT_EQ(files.size(), 20u);
  EXPECT_EQ(files.front().filename(), "2020-01-01T000016Z-old.json");
  EXPECT_EQ(files.back(), std::get<0>(written));
  EXPECT_TRUE(std::filesystem::exists(folder() / "notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder() / "a.JSON"));
  EXPECT_TRUE(std::filesystem::exists(folder() / "x.json"));
  auto back = read_crash_record(std::get<0>(written));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->second, r);
}

TEST_F(CrashFolder, ReadersSkipWhatIsNotARecord) {
  const std::string good = record_json(page());
  // The record without its closing brace, so a case can append a member and close the object
  // again.
  const std::string body = good.substr(0, good.size() - 1);
  struct Case {
    std::string content;
    bool reads;
  };
  // Whitespace after the object and a null colno are accepted. Other trailing text, unknown keys,
  // an unknown kind, a negative line and repeated keys are refused, even when the repeated value
  // is the same. The last content is one byte longer than kMaxRecordBytes.
  const std::vector<Case> cases = {
      {good, true},
      {good + "  \n", true},
      {good + "x", false},
      {body + R"(,"extra":1})", false},
      {body + R"(,"at":"2026-03-01T09:15:02Z"})", false},
      {[&] { auto s = good; s.replace(s.find("page_error"), 10, "page_crash"); return s; }(), false},
      {[&] { auto s = good; s.replace(s.find(R"("lineno":3)"), 10, R"("lineno":-3)"); return s; }(), false},
      {[&] { auto s = good; s.replace(s.find(R"("lineno":3)"), 10, R"("lineno":3,"lineno":3)"); return s; }(), false},
      {[&] { auto s = good; s.replace(s.find(R"("colno":4)"), 9, R"("colno":null)"); return s; }(), true},
      {[&] { auto s = good; s.replace(s.find(R"("colno":4)"), 9, R"("col":4)"); return s; }(), false},
      {std::string(65537, ' '), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto file = folder() / ("c" + std::to_string(i) + ".json");
    write_text(file, cases[i].content);
    EXPECT_EQ(read_crash_record(file).has_value(), cases[i].reads) << cases[i].content.substr(0, 200);
  }
}

TEST_F(CrashFolder, NewestFirstFromTheTwentyNewestFiles) {
  std::vector<CrashRecord> records;
  for (int i = 0; i < 20; ++i) {
    CrashRecord r = page();
    // The padding keeps seconds at two digits, which the time format needs and which makes names
    // sort in time order.
    r.at = "2026-03-01T09:15:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "Z";
    std::string name = record_file_name(r);
    // Files 17 to 19, the three newest, are unreadable. They are skipped without ending the walk,
    // so 17 records remain, from 16 down to 0.
    put(name, i >= 17 ? std::string("torn") : record_json(r));
    records.push_back(r);
  }
  auto newest = newest_crash_records(folder());
  ASSERT_EQ(newest.size(), 17u);
  EXPECT_EQ(newest.front().second, records[16]);
  EXPECT_EQ(newest.back().second, records[0]);
}

}  // namespace
}  // namespace vorlandine::telemetry
