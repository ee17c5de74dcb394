/*
 * Drives get_settings and update_settings through a dispatcher and checks the answer text, the
 * bytes and mode of settings.json, and which hooks fire. A test usually writes a file or sends a
 * patch, then looks either at the answer or at the disk. The two views differ: the answer fills in
 * defaults and replaces the update key with a flag, while the file holds just what was stored.
 * Hooks append to one event log, so order can be compared as well as content. Where cases in a
 * test share the file, a later one may build on what an earlier one stored.
 */
#include "settings/settings.hpp"
#include "lib/commands_settings.hpp"

#include "lib/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

namespace vorlandine::settings {
namespace {

using vorlandine::testing::read_text;
using vorlandine::testing::write_text;

const std::string kKey = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Q";  // 43 characters

// The hooks capture this, so they may run only while the fixture is alive. The command table is
// filled once per test, and each call then builds its own dispatcher over it.
struct SettingsTest : vorlandine::testing::AppDataFixture {
  Runtime runtime{2, 1};
  CommandTable table;
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
  std::vector<std::string> events;
  // Guards appends to events, since hooks can run on several threads at once, as in
  // ConcurrentPatchesBothLand. Tests read and clear the log without the lock, so they must do it
  // only after the calls that could append have returned.
  std::mutex events_mu;

  void SetUp() override {
    AppDataFixture::SetUp();
    auto note = [this](std::string e) {
      std::lock_guard lock(events_mu);
      events.push_back(std::move(e));
    };
    hooks->set_sharing = [note](bool on) { note(on ? "sharing:on" : "sharing:off"); };
    hooks->set_theme = [note](const std::string& t) { note("theme:" + t); };
    hooks->restart_update_check = [note] { note("restart"); };
    // Only shareAnalytics picks the recorded word. Other settings handed to this hook leave no
    // trace in the log.
    hooks->apply_telemetry_settings = [note](const Settings& s) {
      note(std::string("telemetry:") + (s.shareAnalytics ? "share" : "quiet"));
    };
    add_settings_commands(table, hooks);
  }

  std::filesystem::path file() const { return app_data() / "settings.json"; }
  Answer call(std::string_view name, std::string_view args) {
    Dispatcher d(table, runtime);
    return vorlandine::testing::call(d, name, args);
  }
  // The text is spliced in unescaped, so a test can send duplicate keys, wrong types or a bare
  // null exactly as written: patch("null") sends {"patch":null}.
  Answer patch(const std::string& p) { return call("update_settings", R"({"patch":)" + p + "}"); }
  Json get() { return Json::parse(call("get_settings", "{}").text); }
  // The mask keeps only the permission bits, so the result compares directly with 0600. If stat
  // fails the expectation is recorded and the zeroed struct gives 0.
  mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  }
};

// The raw text is compared rather than parsed JSON, so the order of the fields is checked along
// with their values.
TEST_F(SettingsTest, NoFileAnswersEveryDefaultInFieldOrder) {
  EXPECT_EQ(call("get_settings", "{}").text,
            R"({"accent":"gilt","appearance":"system","formatOrder":[],"interfaceTextSize":100,"runningTimeStrip":true,)"
            R"("spellcheck":true,"learnedWords":[],"playStatuses":["idea","outlining","drafting","revising","workshop",)"
            R"("submitted","produced","shelved"],"showProgress":true,"openAtLaunch":"lastPlay","lastPlay":null,)"
            R"("checkForUpdates":true,"updateTrack":"stable","hasUpdateTrackKey":false,"defaultFormat":null,)"
            R"("shareAnalytics":true,"privacyNoticeSeen":false,"commentName":""})");
}

// One unusable preference must not spoil its neighbours: with "teal" as accent the answer says
// "gilt", yet spellcheck false from the same file is still honoured.
TEST_F(SettingsTest, EachPreferenceFallsBackOnItsOwn) {
  std::string thirty = "[";
  // Builds s0 to s29, six more than the 24 statuses that are kept. For i = 0 the conditional
  // leaves out the comma.
  for (int i = 0; i < 30; ++i) thirty += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
  thirty += "]";
  // 512 characters is the longest play reference accepted from the file. The case that appends one
  // "q" makes 513 and must read as null.
  std::string long_ref(512, 'p');
  struct Case {
    std::string file;
    const char* field;
    Json expected;
  };
  // Numbers sit on both sides of each limit: 99 and 201 fall back to 100, while 150 and 200 are
  // kept. Lists are filtered entry by entry, so [1,""] gives an empty list, but a value that is no
  // list at all gives the default statuses. The key must have 43 characters from its alphabet: 42,
  // 44, or 43 with a "+" at the end all count as no key. Track "alpha" is accepted from the file,
  // though a patch that asks for it is refused in ValidationRulesAnswerInOrderAndWriteNothing.
  const std::vector<Case> cases = {
      {R"({"accent":"teal","spellcheck":false})", "accent", "gilt"},
      {R"({"accent":"teal","spellcheck":false})", "spellcheck", false},
      {R"({"appearance":"Dark"})", "appearance", "system"},
      {R"({"appearance":"dark"})", "appearance", "dark"},
      {R"({"interfaceTextSize":99})", "interfaceTextSize", 100},
      {R"({"interfaceTextSize":201})", "interfaceTextSize", 100},
      {R"({"interfaceTextSize":150.5})", "interfaceTextSize", 100},
      {R"({"interfaceTextSize":150.0})", "interfaceTextSize", 100},
      {R"({"interfaceTextSize":-120})", "interfaceTextSize", 100},
      {R"({"interfaceTextSize":"150"})", "interfaceTextSize", 100},
      {R"({"interfaceTextSize":150})", "interfaceTextSize", 150},
      {R"({"interfaceTextSize":200})", "interfaceTextSize", 200},
      {R"({"playStatuses":["idea","Idea"," workshop",""]})", "playStatuses", Json::array({"idea"})},
      {R"({"playStatuses":[]})", "playStatuses", Json::array()},
      {R"({"playStatuses":[1,""]})", "playStatuses", Json::array()},
      {R"({"playStatuses":"idea"})", "playStatuses", Json::array({"idea", "outlining", "drafting", "revising",
                                                                   "workshop", "submitted", "produced", "shelved"})},
      {R"({"playStatuses":)" + thirty + "}", "playStatuses",
       [] { Json j = Json::array(); for (int i = 0; i < 24; ++i) j.push_back("s" + std::to_string(i)); return j; }()},
      {R"({"formatOrder":["a","a","B","b-c","-x"]})", "formatOrder", Json::array({"a", "b-c"})},
      {R"({"learnedWords":["b",3," a "]})", "learnedWords", Json::array({"b", " a "})},
      {R"({"updateTrackKey":")" + kKey + R"("})", "hasUpdateTrackKey", true},
      {R"({"updateTrackKey":")" + kKey.substr(1) + R"("})", "hasUpdateTrackKey", false},
      {R"({"updateTrackKey":")" + kKey + R"(x"})", "hasUpdateTrackKey", false},
      {R"({"updateTrackKey":")" + kKey.substr(1) + R"(+"})", "hasUpdateTrackKey", false},
      {R"({"lastPlay":"   "})", "lastPlay", nullptr},
      {R"({"lastPlay":")" + long_ref + R"("})", "lastPlay", long_ref},
      {R"({"lastPlay":")" + long_ref + R"(q"})", "lastPlay", nullptr},
      {R"({"openAtLaunch":"plays"})", "openAtLaunch", "plays"},
      {R"({"updateTrack":"alpha"})", "updateTrack", "alpha"},
      {R"({"updateTrack":"nightly"})", "updateTrack", "stable"},
      {R"({"defaultFormat":"Stage"})", "defaultFormat", nullptr},
      {R"({"commentName":"Ann: B"})", "commentName", ""},
      {R"({"commentName":"Ann B"})", "commentName", "Ann B"},
  };
  // Each case replaces the whole file behind the command's back, so the loop passes only if
  // get_settings picks up the current contents on every call.
  for (const auto& c : cases) {
    write_text(file(), c.file);
    EXPECT_EQ(get()[c.field], c.expected) << c.file;
  }
}

// A damaged file may have held a refusal to share that can no longer be read, so sharing must
// answer false here although its default is true. Other preferences, such as accent, still take
// their ordinary defaults.
TEST_F(SettingsTest, AFileThatCannotBeUsedNeverTurnsReportsOn) {
  // The inputs cover valid JSON that is not an object, text that is not JSON, an object with text
  // after it, and an object cut off before its closing brace. The last one says shareAnalytics is
  // true, and that must not be believed.
  for (const char* bad : {"[]", "\"x\"", "not json", "{} trailing", "{\"shareAnalytics\":true"}) {
    write_text(file(), bad);
    Json s = get();
    EXPECT_EQ(s["shareAnalytics"], false) << bad;
    EXPECT_EQ(s["accent"], "gilt") << bad;
  }
  // A missing file is not damage.
  std::filesystem::remove(file());
  EXPECT_EQ(get()["shareAnalytics"], true);
}

// zoom and lastVault are not settings fields, and a patch naming zoom is refused, yet both must
// survive a rewrite caused by another key.
TEST_F(SettingsTest, PatchKeepsKeysItDoesNotNameAndWritesOwnerOnlySortedFile) {
  write_text(file(), R"({"zoom":3,"lastVault":"/plays","accent":"iris","updateTrackKey":")" + kKey + R"("})");
  ::chmod(file().c_str(), 0644);
  Answer a = patch(R"({"spellcheck":false})");
  ASSERT_TRUE(a.ok) << a.text;
  // The exact text fixes the layout: sorted keys, two spaces of indent and no newline at the end.
  EXPECT_EQ(read_text(file()), "{\n  \"accent\": \"iris\",\n  \"lastVault\": \"/plays\",\n  \"spellcheck\": false,\n"
                               "  \"updateTrackKey\": \"" + kKey + "\",\n  \"zoom\": 3\n}");
  // The file was widened to 0644 above, so the write has to tighten the mode of an existing file,
  // not just create new ones privately.
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(Json::parse(a.text)["accent"], "iris");
}

TEST_F(SettingsTest, TheKeyGoesInButNeverComesOut) {
  Answer a = patch(R"({"updateTrackKey":")" + kKey + R"("})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(Json::parse(a.text)["hasUpdateTrackKey"], true);
  EXPECT_EQ(a.text.find(kKey), std::string::npos);
  EXPECT_EQ(call("get_settings", "{}").text.find(kKey), std::string::npos);
  // Reading the file through read_update_track_key is how the key itself is obtained. The command
  // answers carry only hasUpdateTrackKey.
  EXPECT_EQ(read_update_track_key(file()), kKey);
  // A refused key is not echoed either.
  Answer bad = patch(R"({"updateTrackKey":")" + kKey + R"(+"})");
  // The full answer is compared, so it cannot contain any part of the 44 characters that were
  // sent.
  EXPECT_EQ(bad.text, "That is not a key");
}

TEST_F(SettingsTest, PatchesThatDoNotDecodeWriteNothing) {
  struct Case {
    const char* patch;
    const char* reason;
  };
  // These fail while the patch is being decoded, before any rule about values is applied. That is
  // why 70000 is reported as not fitting u16, whose maximum is 65535, whereas 250 fits, decodes,
  // and gets the percentage message in the validation test. Duplicate and unknown keys are refused
  // inside learnedWords as well as at the top.
  const Case cases[] = {
      {R"({"zoom":3})", "unknown field `zoom`, expected one of `accent`, `appearance`, `formatOrder`, "
                        "`interfaceTextSize`, `runningTimeStrip`, `spellcheck`, `playStatuses`, `showProgress`, "
                        "`openAtLaunch`, `lastPlay`, `checkForUpdates`, `updateTrack`, `updateTrackKey`, "
                        "`defaultFormat`, `shareAnalytics`, `privacyNoticeSeen`, `commentName`, `learnedWords`"},
      {R"({"spellcheck":false,"spellcheck":true})", "duplicate field `spellcheck`"},
      {R"({"spellcheck":"no"})", "invalid type: string \"no\", expected a boolean"},
      {R"({"interfaceTextSize":70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"interfaceTextSize":-5})", "invalid value: integer `-5`, expected u16"},
      {R"({"interfaceTextSize":150.5})", "invalid type: floating point `150.5`, expected u16"},
      {R"({"openAtLaunch":"welcome"})", "unknown variant `welcome`, expected `plays` or `lastPlay`"},
      {R"({"updateTrack":"nightly"})", "unknown variant `nightly`, expected one of `stable`, `beta`, `alpha`"},
      {R"({"lastPlay":7})", "invalid type: integer `7`, expected a string"},
      {R"({"formatOrder":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"learnedWords":{"add":["x"],"clear":true}})", "unknown field `clear`, expected `add` or `remove`"},
      {R"({"learnedWords":{"add":["x"],"add":["y"]}})", "duplicate field `add`"},
      {R"({"learnedWords":["x"]})", "invalid type: sequence, expected struct WordsPatch"},
  };
  for (const auto& c : cases) {
    Answer a = patch(c.patch);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, std::string("invalid args `patch` for command `update_settings`: ") + c.reason) << c.patch;
    // Nothing in this test creates the file, so its mere existence would show that a refused patch
    // had written something.
    EXPECT_FALSE(std::filesystem::exists(file())) << c.patch;
  }
  // A patch that is null and a patch that is absent get different reasons, so both are pinned.
  EXPECT_EQ(patch("null").text, "invalid args `patch` for command `update_settings`: invalid type: null, expected struct SettingsPatch");
  EXPECT_EQ(call("update_settings", "{}").text,
            "invalid args `patch` for command `update_settings`: command update_settings missing required key patch");
}

TEST_F(SettingsTest, ValidationRulesAnswerInOrderAndWriteNothing) {
  std::string many = "[";
  // Builds s0 to s24, which is 25 statuses and one over the limit.
  for (int i = 0; i < 25; ++i) many += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
  many += "]";
  struct Case {
    std::string patch;
    const char* message;
  };
  // The patches here decode but break a rule. When two fields are wrong the order of the rules
  // decides the answer: "sepia" with "teal" reports the appearance, although accent comes first in
  // the field list. The patch pairing "teal" with shareAnalytics false is refused too, but it must
  // still produce the sharing:off event checked after the loop.
  const std::vector<Case> cases = {
      {R"({"appearance":"sepia","accent":"teal"})", "Unknown appearance"},
      {R"({"formatOrder":["a","a"]})", "Invalid format order"},
      {R"({"formatOrder":["A"]})", "Invalid format order"},
      {R"({"interfaceTextSize":250})", "interfaceTextSize must be a whole percentage from 100 to 200"},
      {R"({"interfaceTextSize":99})", "interfaceTextSize must be a whole percentage from 100 to 200"},
      {R"({"accent":"teal","shareAnalytics":false})", "\"teal\" is not an accent"},
      {R"({"playStatuses":)" + many + "}", "at most 24 statuses"},
      {R"({"playStatuses":["idea"," draft"]})", "\" draft\" is not a status"},
      {R"({"playStatuses":["Idea","idea"]})", "\"idea\" is in the list twice"},
      {R"({"lastPlay":"   "})", "\"   \" is not a play"},
      {R"({"updateTrackKey":"short"})", "That is not a key"},
      {R"({"commentName":"[me]"})", "That is not a name comments can be signed with"},
      {R"({"updateTrack":"alpha"})", "This build is not published on that track"},
      {R"({"defaultFormat":"Big Stage"})", "\"Big Stage\" is not a format id"},
      {R"({"learnedWords":{"add":["  "]}})", "\"  \" is not a word the dictionary can hold"},
      {R"({"learnedWords":{"remove":[")" + std::string(101, 'w') + R"("]}})",
       nullptr},
  };
  for (const auto& c : cases) {
    Answer a = patch(c.patch);
    EXPECT_FALSE(a.ok) << c.patch;
    // A null message means that only the refusal is checked, not its wording. The 101-letter word
    // uses this.
    if (c.message) {
      EXPECT_EQ(a.text, c.message) << c.patch;
    }
    EXPECT_FALSE(std::filesystem::exists(file())) << c.patch;
  }
  // Reports stopped before the refusal, and stay stopped.
  EXPECT_NE(std::find(events.begin(), events.end(), "sharing:off"), events.end());
}

// A patch can leave a field out, set it to null or give it a value. Leaving it out keeps what is
// stored, and null takes the key out of the file.
TEST_F(SettingsTest, ThreeStateFieldsAndLearnedWords) {
  ASSERT_TRUE(patch(R"({"lastPlay":"01HPLAY","defaultFormat":"stage"})").ok);
  EXPECT_EQ(Json::parse(read_text(file()))["lastPlay"], "01HPLAY");
  ASSERT_TRUE(patch(R"({"lastPlay":null})").ok);
  Json on_disk = Json::parse(read_text(file()));
  EXPECT_FALSE(on_disk.contains("lastPlay"));
  // The patch that cleared lastPlay did not name defaultFormat, so the earlier value has to be
  // there still.
  EXPECT_EQ(on_disk["defaultFormat"], "stage");

  struct Case {
    const char* patch;
    Json words;  // null: the key left the file
  };
  // Each case starts from the words the one before it left. " Hamlet " is trimmed, added and then
  // removed by "hamlet", so removal comes after adding and ignores case. "apple" sorts before
  // "Zed", which a plain byte order would reverse. Adding "zed" keeps the stored spelling "Zed"
  // and makes no second entry, and removing the last words takes the whole key out.
  const Case cases[] = {
      {R"({"add":[" Hamlet "],"remove":["hamlet"]})", nullptr},
      {R"({"add":["Zed","apple"]})", Json::array({"apple", "Zed"})},
      {R"({"add":["zed","Mab"]})", Json::array({"apple", "Mab", "Zed"})},
      {R"({"remove":["APPLE"]})", Json::array({"Mab", "Zed"})},
      {R"({"remove":["mab","zed"]})", nullptr},
  };
  for (const auto& c : cases) {
    Answer a = patch(std::string(R"({"learnedWords":)") + c.patch + "}");
    ASSERT_TRUE(a.ok) << a.text;
    Json disk = Json::parse(read_text(file()));
    if (c.words.is_null()) {
      EXPECT_FALSE(disk.contains("learnedWords")) << c.patch;
      // The answer still gives an empty list when the key has left the file.
      EXPECT_EQ(Json::parse(a.text)["learnedWords"], Json::array()) << c.patch;
    } else {
      EXPECT_EQ(disk["learnedWords"], c.words) << c.patch;
    }
  }
}

// A patch over damage starts from an empty object. The old bytes are moved to another name, and
// the key inside them is not carried over.
TEST_F(SettingsTest, PatchOverADamagedFileSetsItAsideAndKeepsReportsOff) {
  write_text(file(), R"({"updateTrackKey":")" + kKey + R"(", broken)");
  ::chmod(file().c_str(), 0644);
  Answer a = patch(R"({"accent":"iris"})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(Json::parse(a.text)["shareAnalytics"], false);
  // shareAnalytics false has to be written out although the patch did not name it. The new file is
  // sound, so leaving the key out would let the next read fall back to the default, true.
  EXPECT_EQ(Json::parse(read_text(file())), Json::parse(R"({"accent":"iris","shareAnalytics":false})"));
  auto aside = app_data() / "settings.json.unreadable";
  EXPECT_EQ(read_text(aside), R"({"updateTrackKey":")" + kKey + R"(", broken)");
  // The damaged file may hold the key and was readable by others at 0644, so the copy set aside
  // must be owner-only too.
  EXPECT_EQ(mode_of(aside), 0600u);
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(get()["shareAnalytics"], false);

  // The writer may turn them on again, explicitly.
  write_text(file(), "garbage");
  Answer on = patch(R"({"shareAnalytics":true})");
  EXPECT_EQ(Json::parse(on.text)["shareAnalytics"], true);
}

TEST_F(SettingsTest, AFolderInTheFilesPlaceIsSetAsideWithWhatItHolds) {
  std::filesystem::create_directories(file() / "inside");
  // The usual name for a file set aside is already taken, which forces the "-1" suffix and shows
  // that earlier damage is not overwritten.
  write_text(app_data() / "settings.json.unreadable", "an earlier damaged file");
  Answer a = patch(R"({"accent":"velvet"})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(Json::parse(a.text)["accent"], "velvet");
  EXPECT_TRUE(std::filesystem::is_regular_file(file()));
  EXPECT_TRUE(std::filesystem::exists(app_data() / "settings.json.unreadable-1" / "inside"));
  EXPECT_EQ(read_text(app_data() / "settings.json.unreadable"), "an earlier damaged file");
  EXPECT_EQ(get()["shareAnalytics"], false);
  // Later writes go on as usual.
  EXPECT_TRUE(patch(R"({"accent":"iris"})").ok);
  EXPECT_EQ(get()["accent"], "iris");
}

TEST_F(SettingsTest, ABadValueComesBackByItsStartOnly) {
  // A million characters are placed in turn in a value, in a field name and in a list entry,
  // because each of these is quoted by a different refusal.
  for (const std::string& p : {R"({"accent":")" + std::string(1'000'000, 'a') + R"("})",
                               R"({")" + std::string(1'000'000, 'u') + R"(":1})",
                               R"({"playStatuses":[")" + std::string(1'000'000, 's') + R"("]})",
                               R"({"accent":)" + std::string("\"") + std::string(1'000'000, 'b') + "\"}"}) {
    Answer a = patch(p);
    EXPECT_FALSE(a.ok);
    // The limit leaves room for the fixed wording of a refusal but not for the input. The failure
    // message is shortened as well, so a failing run does not print the whole answer.
    EXPECT_LT(a.text.size(), 600u) << a.text.substr(0, 200);
  }
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SettingsTest, SideEffectsOfAStoredChange) {
  struct Case {
    std::string patch;
    std::vector<std::string> events;
  };
  // The cases run against one file, so the second "beta" changes nothing and fires no restart.
  // Once sharing is off it stays off, which is why the checkForUpdates case reports
  // telemetry:quiet.
  const std::vector<Case> cases = {
      {R"({"appearance":"dark"})", {"theme:dark", "telemetry:share"}},
      {R"({"updateTrack":"beta"})", {"telemetry:share", "restart"}},
      {R"({"updateTrack":"beta"})", {"telemetry:share"}},  // unchanged track
      {R"({"updateTrackKey":")" + kKey + R"("})", {"telemetry:share"}},  // not on alpha
      {R"({"shareAnalytics":false})", {"sharing:off", "telemetry:quiet"}},
      {R"({"checkForUpdates":false})", {"telemetry:quiet"}},
  };
  for (const auto& c : cases) {
    events.clear();
    ASSERT_TRUE(patch(c.patch).ok) << c.patch;
    EXPECT_EQ(events, c.events) << c.patch;
  }
  // A new key while the stored track is alpha restarts the check.
  Json o = Json::parse(read_text(file()));
  // A patch to "alpha" is refused, so the track is put into the file directly.
  o["updateTrack"] = "alpha";
  write_text(file(), o.dump());
  events.clear();
  // 42 characters of the old key plus "Z" make a well-formed key of 43 that differs from the
  // stored one.
  ASSERT_TRUE(patch(R"({"updateTrackKey":")" + kKey.substr(0, 42) + R"(Z"})").ok);
  EXPECT_EQ(events, (std::vector<std::string>{"telemetry:quiet", "restart"}));
}

// Each patch reads the file, changes one key and writes everything back. If two of them
// overlapped, the later write would restore the old value of the other's key, and one of the four
// checks would fail.
TEST_F(SettingsTest, ConcurrentPatchesBothLand) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([this, i] {
      const char* p[] = {R"({"spellcheck":false})", R"({"showProgress":false})", R"({"accent":"iris"})",
                         R"({"privacyNoticeSeen":true})"};
      // Eight threads share four patches, so threads 0 and 4 send the same one and every change is
      // made twice.
      EXPECT_TRUE(patch(p[i % 4]).ok);
    });
  }
  for (auto& t : threads) t.join();
  Json s = get();
  EXPECT_EQ(s["spellcheck"], false);
  EXPECT_EQ(s["showProgress"], false);
  EXPECT_EQ(s["accent"], "iris");
  EXPECT_EQ(s["privacyNoticeSeen"], true);
}

TEST_F(SettingsTest, BetaBuildPutsTheWriterOnTheBetaTrackOnce) {
  // std::get<bool> throws if the variant holds its other alternative, so each of these lines also
  // checks that no error came back. True means that the track was written.
  EXPECT_EQ(std::get<bool>(load_settings_at_start(file(), "1.0.4")), false);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(std::get<bool>(load_settings_at_start(file(), "1.2.0-beta.3")), true);
  EXPECT_EQ(read_text(file()), "{\n  \"updateTrack\": \"beta\"\n}");
  EXPECT_EQ(mode_of(file()), 0600u);

  // A track already in the file wins over the beta version, even when it is "stable". This is what
  // lets a writer leave the beta track for good.
  write_text(file(), R"({"updateTrack":"stable","zoom":3})");
  EXPECT_EQ(std::get<bool>(load_settings_at_start(file(), "1.2.0-beta.3")), false);
  // Comparing the raw text shows the file was not even reformatted.
  EXPECT_EQ(read_text(file()), R"({"updateTrack":"stable","zoom":3})");

  write_text(file(), "damaged");
  EXPECT_EQ(std::get<bool>(load_settings_at_start(file(), "1.2.0-beta.3")), false);
  // Unlike a patch, loading at start leaves a damaged file where it is.
  EXPECT_EQ(read_text(file()), "damaged");
}

TEST_F(SettingsTest, NoAppDataFolder) {
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "", 1);
  // A new table is filled after the environment has changed, so its commands cannot hold a folder
  // found earlier.
  CommandTable t;
  add_settings_commands(t, hooks);
  Dispatcher d(t, runtime);
  EXPECT_EQ(vorlandine::testing::call(d, "update_settings", R"({"patch":{"spellcheck":false}})").text,
            "the app has no settings directory");
  EXPECT_TRUE(vorlandine::testing::call(d, "get_settings", "{}").ok);
}

}  // namespace
}  // namespace vorlandine::settings
