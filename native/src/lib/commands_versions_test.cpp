/*
 * Runs the version commands against real files in a test folder and checks names, order, pruning
 * and refusals. The fixture sets the zone to UTC, and a test that calls hold_clock gets stamps
 * from a clock it moves by hand. Snapshots go through snap and come back through list, newest
 * instant first. The last test reads version names directly, without the commands.
 */
#include <gtest/gtest.h>
#include <time.h>

#include "lib/stores_fixture.hpp"
#include "platform/fault_fs.hpp"
#include "versions/version_names.hpp"

namespace vorlandine::testing_support {
namespace {

// The wall clock, held still where a test needs it.
class StillClock : public HookedFs {
 public:
  // The null base leaves this class to supply only the time. Tests move now_ms in milliseconds,
  // and the override scales it to the nanoseconds its callers expect.
  StillClock() : HookedFs(nullptr) {}
  std::int64_t system_now_ns() override { return now_ms * 1'000'000; }
  std::int64_t now_ms = 1'741'943'702'250;  // 2025-03-14T09:15:02.250Z
};

struct Versions : StoresFixture {
  // Declared before scoped, which keeps a pointer to it: members are destroyed in reverse order,
  // so the ScopedFs goes first.
  StillClock clock;
  std::unique_ptr<ScopedFs> scoped;
  EnvGuard env;
  Versions() {
    env.set("TZ", "UTC");
    ::tzset();
  }
  ~Versions() override { ::tzset(); }
  // Called by the tests that compare exact stamps; without it, snapshots take the real time.
  void hold_clock() { scoped = std::make_unique<ScopedFs>(&clock); }
  Json snap(const std::string& reason, const std::string& content, const std::string& script = "S1") {
    return ok("versions_snapshot",
              {{"playId", "P1"}, {"scriptId", script}, {"reason", reason}, {"content", content}, {"ext", "fountain"}});
  }
  Json list(const std::string& script = "S1") { return ok("versions_list", {{"playId", "P1"}, {"scriptId", script}}); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& v : list()) out.push_back(v["name"]);
    return out;
  }
};

TEST_F(Versions, SameWordsAreKeptOnceUnlessAPinnedCopyIsAsked) {
  hold_clock();
  // The same words saved again give back the name already stored, even a second later. A collision
  // snapshot is pinned, so an ordinary copy does not satisfy it and a second file appears. Once
  // that pinned copy exists, it answers both a repeated collision and a plain save.
  const Json first = snap("save", "INT. ROOM");
  EXPECT_EQ(first, "20250314T091502.250+0000-save.fountain");
  clock.now_ms += 1000;
  EXPECT_EQ(snap("save", "INT. ROOM"), first);
  const Json pinned = snap("collision", "INT. ROOM");
  EXPECT_NE(pinned, first);
  clock.now_ms += 1000;
  EXPECT_EQ(snap("collision", "INT. ROOM"), pinned);
  EXPECT_EQ(snap("save", "INT. ROOM"), pinned);
  EXPECT_EQ(list().size(), 2u);
  EXPECT_EQ(ok("versions_read", {{"playId", "P1"}, {"scriptId", "S1"}, {"name", first}}), "INT. ROOM");
  EXPECT_EQ(read_file(play("versions/S1/" + first.get<std::string>())), "INT. ROOM");
}

TEST_F(Versions, TwoInOneMillisecondTakeTheNextFreeName) {
  hold_clock();
  // Three different texts are used because equal ones would be kept once. The clock stands still,
  // so the stamp and reason are the same, and the later names take -1 and then -2 after the
  // reason.
  EXPECT_EQ(snap("save", "a"), "20250314T091502.250+0000-save.fountain");
  EXPECT_EQ(snap("save", "b"), "20250314T091502.250+0000-save-1.fountain");
  EXPECT_EQ(snap("save", "c"), "20250314T091502.250+0000-save-2.fountain");
  Json l = list();
  ASSERT_EQ(l.size(), 3u);
  // The counter is not part of the reason: save-2 still reads back as save.
  for (auto& v : l) EXPECT_EQ(v["reason"], "save");
  // The same instant: the greater name first.
  EXPECT_EQ(l[1]["name"], "20250314T091502.250+0000-save-2.fountain");
  // In byte order '.' comes after '-', so save.fountain is the greatest of the three names and
  // leads, followed by save-2 and save-1.
  EXPECT_EQ(l[0], Json::parse(R"({"name":"20250314T091502.250+0000-save.fountain",
      "ts":"2025-03-14T09:15:02.250+00:00","reason":"save","size":1,"pinned":false})"));
}

TEST_F(Versions, TheRingKeepsThreeHundredOrdinaryVersionsAndEveryPinnedOne) {
  hold_clock();
  // Numbered texts and 10 ms steps keep every snapshot distinct, so none is folded into an earlier
  // one. The pinned ones are the oldest here, and would be the first to go if pruning looked at
  // age alone.
  for (int i = 0; i < 5; ++i) {
    clock.now_ms += 10;
    snap(i % 2 ? "recovery" : "pre-keep", "pinned " + std::to_string(i));
  }
  std::string oldest;
  for (int i = 0; i < 300; ++i) {
    clock.now_ms += 10;
    Json name = snap("save", "words " + std::to_string(i));
    if (i == 0) oldest = name;
  }
  // 5 pinned and 300 ordinary versions fit together, which shows that pinned ones do not use up
  // the limit.
  EXPECT_EQ(list().size(), 305u);
  clock.now_ms += 10;
  // This is ordinary version 301, so the oldest save is dropped and the total stays at 305. The
  // pinned count of 5 below also shows that pre-apply is not a pinning reason.
  snap("pre-apply", "one more");
  Json l = list();
  ASSERT_EQ(l.size(), 305u);
  int pinned = 0;
  for (auto& v : l) pinned += v["pinned"].get<bool>();
  EXPECT_EQ(pinned, 5);
  EXPECT_FALSE(std::filesystem::exists(play("versions/S1/" + oldest)));
  EXPECT_EQ(l[0]["reason"], "pre-apply");
}

TEST_F(Versions, RefusesWhatCannotBeNamedOrRead) {
  auto snap_err = [&](Json args) {
    Json base = {{"playId", "P1"}, {"scriptId", "S1"}, {"reason", "save"}, {"content", "x"}, {"ext", "fountain"}};
    // Overrides only the given fields of a valid request, so a refusal comes from the value under
    // test.
    base.update(args);
    return err("versions_snapshot", base);
  };
  // Refused here: an empty reason, a capital, 25 letters, a digit, a trailing hyphen, a space and
  // a dot.
  for (const std::string r : std::vector<std::string>{"", "Save", std::string(25, 'a'), "save2", "save-", "sa ve", "a.b"})
    EXPECT_EQ(snap_err({{"reason", r}}), "invalid version reason") << r;
  for (const std::string e : std::vector<std::string>{"", "a.b", std::string(13, 'a'), "md/x"})
    EXPECT_EQ(snap_err({{"ext", e}}), "invalid version extension") << e;
  for (const std::string s : std::vector<std::string>{"", "..", "a/b", std::string(65, 'a')})
    EXPECT_EQ(snap_err({{"scriptId", s}}), "invalid script id") << s;
  for (const std::string p : std::vector<std::string>{std::string(65, 'a'), "a.b", "a b"}) {
    // Two arguments are bad in each of these calls, and the play id is the one reported.
    EXPECT_EQ(snap_err({{"playId", p}, {"reason", "Bad"}}), "invalid play id");
    EXPECT_EQ(err("versions_list", {{"playId", p}, {"scriptId", "x y"}}), "invalid play id");
    EXPECT_EQ(err("versions_read", {{"playId", p}, {"scriptId", "S1"}, {"name", "/"}}), "invalid play id");
  }
  // The explicit length of 3 keeps the null byte inside the last name; built from the bare
  // literal, the string would end after "a".
  for (const std::string n : std::vector<std::string>{"../../x", "a/b", "a\\b", ".hidden", "", std::string("a\0b", 3)})
    EXPECT_EQ(err("versions_read", {{"playId", "P1"}, {"scriptId", "S1"}, {"name", n}}), "invalid version name");
  EXPECT_EQ(err("versions_read", {{"playId", "P1"}, {"scriptId", "S1"}, {"name", "gone.fountain"}}),
            "No such file or directory");
  // 0xC3 opens a two-byte UTF-8 sequence whose second byte is absent, so the file exists but
  // cannot be returned as text.
  t.write("data/org.kestry.vorlandine/plays/P1/versions/S1/20250314-091502-250-save.fountain", "\xc3");
  EXPECT_EQ(err("versions_read", {{"playId", "P1"}, {"scriptId", "S1"}, {"name", "20250314-091502-250-save.fountain"}}),
            "version is not valid UTF-8");
  // The characters are all acceptable, but 300 of them are too many for a file name, which gives a
  // different message from a malformed name.
  EXPECT_EQ(err("versions_read", {{"playId", "P1"}, {"scriptId", "S1"}, {"name", std::string(300, 'a')}}),
            "invalid filename");
}

TEST_F(Versions, ListsEarlierNamesAndSkipsStrays) {
  // Listing a script with no versions gives an empty array and must not create the play's folder
  // as a side effect.
  EXPECT_EQ(list("never"), Json::array());
  EXPECT_FALSE(std::filesystem::exists(play()));
  // Only the first two names are versions. The others lack a stamp, start with a dot, have month
  // 13 and day 99, or carry a capital in the reason.
  for (const std::string n : std::vector<std::string>{"20250314-091502-250-save.fountain", "20250314T101502.250+0100-pre-keep-3.md", "notes.txt",
                              ".20250314T091502.250+0000-save.fountain.1a0.tmp", "20251399T091502.250+0000-save.x",
                              "20250314-091502-250-Bad.fountain"})
    t.write("data/org.kestry.vorlandine/plays/P1/versions/S1/" + n, "abc");
  Json l = list();
  ASSERT_EQ(l.size(), 2u) << l.dump();
  // The same instant written in two zones: the greater name first.
  EXPECT_EQ(l[0], Json::parse(R"({"name":"20250314T101502.250+0100-pre-keep-3.md","ts":"2025-03-14T10:15:02.250+01:00",
      "reason":"pre-keep","size":3,"pinned":true})"));
  // The older name form has no offset and is read as UTC, hence the Z. 'T' sorts after '-', which
  // puts the other form first at this equal instant.
  EXPECT_EQ(l[1], Json::parse(R"({"name":"20250314-091502-250-save.fountain","ts":"2025-03-14T09:15:02.250Z",
      "reason":"save","size":3,"pinned":false})"));
}

TEST_F(Versions, AChangeOfZoneListsByTheInstant) {
  hold_clock();
  // POSIX zone strings count westward, so CET-1 is one hour ahead of UTC and 09:15 is written as
  // 10:15+0100.
  env.set("TZ", "CET-1");
  const Json earlier = snap("save", "a");
  EXPECT_EQ(earlier, "20250314T101502.250+0100-save.fountain");
  env.set("TZ", "UTC");
  clock.now_ms += 60'000;
  const Json later = snap("save", "b");
  EXPECT_EQ(later, "20250314T091602.250+0000-save.fountain");
  // As text, T0916 sorts below T1015, yet it is the later instant by one minute. Sorting by name
  // alone would fail here.
  EXPECT_EQ(names(), (std::vector<std::string>{later, earlier}));
}

TEST(VersionNames, ReadBackAsWritten) {
  // The reason may hold hyphens itself; only the final -12 is taken as the counter.
  EXPECT_EQ(versions::read_version_name("20250314T091502.250-0330-pre-reload-at-banner-12.fountain")->ts,
            "2025-03-14T09:15:02.250-03:30");
  EXPECT_EQ(versions::read_version_name("20250314T091502.250-0330-pre-reload-at-banner-12.fountain")->reason,
            "pre-reload-at-banner");
  // A stamp is not enough: a name with an empty reason, or with nothing after the offset, is
  // refused.
  EXPECT_FALSE(versions::read_version_name("20250314T091502.250+0000-.fountain"));
  EXPECT_FALSE(versions::read_version_name("20250314T091502.250+0000"));
}

}  // namespace
}  // namespace vorlandine::testing_support
