/*
 * Exercises unpacking, installing and cleanup against real files in a temporary folder made for
 * each test. Archives are built in memory by make_tar and wrapped by update_of, and a lambda takes
 * the place of the exec step, so a test can see whether and with what the program would start. The
 * install tests then compare the install folder with its content before, "old", and look for
 * leftovers in `data/updates`. Most refusals are table rows that share one archive shape and
 * differ in the single thing being refused.
 */
#include "updates/install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>

#include "updates/update_fixture.hpp"

namespace vorlandine::updates {
namespace {

namespace fs = std::filesystem;
using testing_support::make_tar;
using testing_support::TarEntry;

struct Install : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vorl-install.XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    // With an error code, a failed cleanup doesn't throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path fresh(const char* name) {
    fs::create_directories(dir / name);
    return dir / name;
  }
  // An install folder as the installer leaves it: its marker names what it put there.
  fs::path own_install(const char* name) {
    auto d = fresh(name);
    // "old" is the content the tests look for to prove that the running program was not replaced.
    std::ofstream(d / "vorlandine") << "old";
    std::ofstream(d / kInstallMarker) << kInstallMarkerFirstLine << "\nvorlandine\n";
    return d;
  }
  static std::string read(const fs::path& p) { return vorlandine::testing::read_file(p); }
  // The default offer is one patch above the 1.0.4 the installers here run as, so only tests about
  // versions need to pass another.
  PendingUpdate update_of(const std::string& tar, const std::string& offered = "1.0.5") {
    auto b = std::make_shared<net::GrowingBuffer>(tar.size());
    b->append(tar);
    UpdateDescription d;
    d.version = offered;
    return PendingUpdate{d, b};
  }
};

TEST_F(Install, UnpacksFilesAndFoldersOfAnArchive) {
  auto dest = fresh("out");
  // "share" has no entry of its own and must be made on the way to its file. The leading "./" has
  // to lead to that same folder, and 1500 bytes need three blocks, the last one partly padding.
  auto tar = make_tar({{"bin/", "", '5', 0755}, {"bin/vorlandine", "program", '0', 0755}, {"share/readme.txt", "hi"},
                       {"./share/notes", std::string(1500, 'n')}});
  ASSERT_EQ(unpack_archive(tar, dest), std::nullopt);
  EXPECT_EQ(read(dest / "bin/vorlandine"), "program");
  EXPECT_EQ(read(dest / "share/readme.txt"), "hi");
  EXPECT_EQ(read(dest / "share/notes").size(), 1500u);
  struct stat st{};
  ASSERT_EQ(::stat((dest / "bin/vorlandine").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  ASSERT_EQ(::stat((dest / "share/readme.txt").c_str(), &st), 0);
  // The file ends up with neither an executable bit nor any access for group and others, whatever
  // the umask.
  EXPECT_FALSE(st.st_mode & (S_IXUSR | S_IRWXG | S_IRWXO));
}

// Each row must be refused by unpack_archive itself, without the checks that install adds. The
// links and devices fail on their type, the paths on their names, and the repeated file on
// creating it a second time.
TEST_F(Install, RefusesEntriesThatCouldReachOutside) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
  } cases[] = {
      {"an absolute path", {{"/etc/evil", "x"}}},
      {"a step up", {{"a/../../evil", "x"}}},
      {"a symbolic link", {{"link", "", '2', 0777, "/etc"}}},
      {"a hard link", {{"hard", "", '1', 0644, "/etc/passwd"}}},
      {"a character device", {{"dev", "", '3'}}},
      {"a block device", {{"blk", "", '4'}}},
      {"a fifo", {{"fifo", "", '6'}}},
      {"a file given twice", {{"same", "a"}, {"same", "b"}}},
  };
  for (const auto& c : cases) {
    auto dest = fresh(c.name);
    EXPECT_NE(unpack_archive(make_tar(c.entries), dest), std::nullopt) << c.name;
    // "a/../../evil" counted from the case's folder would land exactly here, beside it.
    EXPECT_FALSE(fs::exists(dir / "evil")) << c.name;
  }
  auto dest = fresh("damaged");
  std::string tar = make_tar({{"f", "x"}});
  // The byte lies inside the checksum field, which the sum counts as spaces. The stored number
  // changes while the computed one stays, so the two no longer agree.
  tar[150] ^= 1;  // the checksum
  EXPECT_NE(unpack_archive(tar, dest), std::nullopt);
  // 700 bytes hold the 512-byte header and 188 bytes of the data block, less than the 512 the
  // padded size asks for. The empty archive below fails differently: the loop never runs and no
  // end is seen.
  EXPECT_NE(unpack_archive(make_tar({{"f", "x"}}).substr(0, 700), fresh("short")), std::nullopt);
  EXPECT_NE(unpack_archive("", fresh("empty")), std::nullopt);
}

TEST_F(Install, SwapsTheInstallFolderAndStartsTheNewProgram) {
  auto install_dir = own_install("app");
  std::vector<std::string> started;
  // `data/updates` doesn't exist yet, so this also covers the installer making it.
  LinuxInstaller installer({dir / "data/updates", install_dir, "vorlandine", {"--updated"}, "1.0.4"},
                           [&](const std::string& path, const std::vector<std::string>& argv) -> std::optional<std::string> {
                             started = argv;
                             EXPECT_EQ(path, argv[0]);
                             // Read while the exec step runs: the new content is already at the
                             // install path, so the exchange came first.
                             EXPECT_EQ(read(path), "#!/bin/sh\nnew\n");
                             return std::nullopt;
                           });
  auto tar = make_tar({{"vorlandine", "#!/bin/sh\nnew\n", '0', 0755}, {"lib/x", "y"}, {"version", "1.0.5\n"}});
  ASSERT_EQ(installer.install(update_of(tar)), std::nullopt);
  // The program's full path comes first and the plan's arguments follow it.
  EXPECT_EQ(started, (std::vector<std::string>{(install_dir / "vorlandine").string(), "--updated"}));
  EXPECT_EQ(read(install_dir / "lib/x"), "y");
  struct stat st{};
  ASSERT_EQ(::stat((dir / "data/updates").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The lambda reported a start, so install went on to delete the replaced version. With a real
  // exec that would be left to the next start.
  EXPECT_TRUE(fs::is_empty(dir / "data/updates"));  // the old version went
  EXPECT_TRUE(is_install_folder(install_dir)) << "the next update installs there too";
}

TEST_F(Install, AFailureLeavesTheProgramAsItWas) {
  auto install_dir = own_install("app");
  // A text from the exec step means the start failed. By then the folders are exchanged, so "old"
  // below proves they were exchanged back.
  LinuxInstaller fails_to_start({dir / "data/updates", install_dir, "vorlandine", {}, "1.0.4"},
                                [](const std::string&, const std::vector<std::string>&) -> std::optional<std::string> {
                                  return "the new version could not be started: denied";
                                });
  auto good = make_tar({{"vorlandine", "new", '0', 0755}, {"version", "1.0.5"}});
  EXPECT_EQ(fails_to_start.install(update_of(good)), "the new version could not be started: denied");
  EXPECT_EQ(read(install_dir / "vorlandine"), "old");

  // Here the exec step must not be reached at all, so calling it is a failure in itself.
  LinuxInstaller never_started({dir / "data/updates", install_dir, "vorlandine", {}, "1.0.4"},
                               [](const std::string&, const std::vector<std::string>&) -> std::optional<std::string> {
                                 ADD_FAILURE() << "started";
                                 return std::nullopt;
                               });
  // The archives lack the program, hold it without an executable bit, or name a path that steps
  // up. All are turned down before the exchange, and the partly filled folder is removed again.
  for (const auto& tar : {make_tar({{"other", "x", '0', 0755}}), make_tar({{"vorlandine", "not runnable", '0', 0644}}),
                          make_tar({{"../vorlandine", "x", '0', 0755}})})
    EXPECT_NE(never_started.install(update_of(tar)), std::nullopt);
  EXPECT_EQ(read(install_dir / "vorlandine"), "old");
  EXPECT_TRUE(fs::is_empty(dir / "data/updates"));
}

// The offer is unsigned, the archive signed: an older archive offered under a newer number
// names its own version and is refused, the program left as it was.
TEST_F(Install, OnlyTheVersionOfferedAndNewerThanTheRunningOneIsInstalled) {
  auto install_dir = own_install("app");
  int started = 0;
  // One installer serves every row and the final success, which works only if each refusal left
  // the install folder usable.
  LinuxInstaller installer({dir / "data/updates", install_dir, "vorlandine", {}, "1.0.4"},
                           [&](const std::string&, const std::vector<std::string>&) -> std::optional<std::string> {
                             ++started;
                             return std::nullopt;
                           });
  // `extra` is added to a runnable program, so each row gets as far as the version check. 1.0.3
  // offered as 9.9.9 fails against the offer; offered as 1.0.3 it passes that and fails on order.
  // A pre-release such as 1.0.4-beta.1 sorts below 1.0.4.
  struct Case {
    const char* name;
    std::vector<TarEntry> extra;
    std::string offered;
    std::string error;
  } cases[] = {
      {"no version named", {}, "1.0.5", kNotTheVersionOffered},
      {"an older archive offered as newer", {{"version", "1.0.3\n"}}, "9.9.9", kNotTheVersionOffered},
      {"the running version", {{"version", "1.0.4"}}, "1.0.4", kNotNewer},
      {"an older version", {{"version", "1.0.3"}}, "1.0.3", kNotNewer},
      {"a pre-release of the running one", {{"version", "1.0.4-beta.1"}}, "1.0.4-beta.1", kNotNewer},
      {"more than the version", {{"version", "1.0.5 and more"}}, "1.0.5", kNotTheVersionOffered},
      {"a folder named version", {{"version/", "", '5', 0755}}, "1.0.5", kNotTheVersionOffered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TarEntry> entries{{"vorlandine", "new", '0', 0755}};
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    // The exact text is compared, since the two version checks refuse for different reasons and a
    // row must fail on the intended one.
    EXPECT_EQ(installer.install(update_of(make_tar(entries), c.offered)), std::optional<std::string>(c.error));
    EXPECT_EQ(read(install_dir / "vorlandine"), "old");
    EXPECT_TRUE(fs::is_empty(dir / "data/updates"));
  }
  EXPECT_EQ(started, 0);
  // A matching, newer version goes through the same installer, showing that the refusals above
  // came from the versions and not from the setup.
  EXPECT_EQ(installer.install(update_of(make_tar({{"vorlandine", "new", '0', 0755}, {"version", "1.0.5\n"}}), "1.0.5")),
            std::nullopt);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(read(install_dir / "vorlandine"), "new");
}

// A copy run from a build folder, ~/bin or /usr/local/bin: nothing there is moved.
TEST_F(Install, OnlyAnInstallFolderOfItsOwnIsReplaced) {
  // `make` adds to a folder that already holds a program, so the rows differ only in the marker
  // and the files beside it.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"no marker", [](const fs::path&) {}},
      {"a file the install did not put there",
       [](const fs::path& d) {
         // The marker itself is valid; only notes.txt, which it doesn't name, stands in the way.
         std::ofstream(d / kInstallMarker) << kInstallMarkerFirstLine << "\nvorlandine\n";
         std::ofstream(d / "notes.txt") << "the writer's";
       }},
      {"a marker of another kind", [](const fs::path& d) { std::ofstream(d / kInstallMarker) << "vorlandine\n"; }},
      {"a marker that is a link",
       [this](const fs::path& d) {
         // The link's target has valid content, so the refusal comes from the marker being a link.
         std::ofstream(dir / "elsewhere") << kInstallMarkerFirstLine << "\nvorlandine\n";
         fs::create_symlink(dir / "elsewhere", d / kInstallMarker);
       }},
  };
  int started = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bin = fresh(c.name);
    std::ofstream(bin / "vorlandine") << "old";
    c.make(bin);
    // The names are noted after `make` has run, so the comparison below catches anything the
    // installer adds or takes away.
    std::set<std::string> before;
    for (auto& e : fs::directory_iterator(bin)) before.insert(e.path().filename().string());
    EXPECT_EQ(install_channel(bin), "local");
    LinuxInstaller installer({dir / "data/updates", bin, "vorlandine", {}, "1.0.4"},
                             [&](const std::string&, const std::vector<std::string>&) -> std::optional<std::string> {
                               ++started;
                               return std::nullopt;
                             });
    EXPECT_EQ(installer.install(update_of(make_tar({{"vorlandine", "new", '0', 0755}, {"version", "1.0.5"}}))),
              std::optional<std::string>(kNotAnInstallFolder));
    std::set<std::string> after;
    for (auto& e : fs::directory_iterator(bin)) after.insert(e.path().filename().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(read(bin / "vorlandine"), "old");
  }
  EXPECT_EQ(started, 0);
  // The counterpart to the rows: a folder with a proper marker reports the other channel.
  EXPECT_EQ(install_channel(own_install("own")), "download");
}

TEST_F(Install, TheNextStartRemovesWhatEarlierInstallsLeft) {
  const auto updates = dir / "data/updates";
  // The names don't have the twelve hex digits of random_name, as the prefix alone decides what is
  // removed.
  fs::create_directories(updates / "next.AbC123/lib/deep");
  std::ofstream(updates / "next.AbC123/lib/deep/big") << std::string(100000, 'x');
  fs::create_directories(updates / "next.partial");
  std::ofstream(updates / "next.partial/vorlandine") << "half";
  auto outside = fresh("outside");
  std::ofstream(outside / "kept") << "outside";
  // Removal must delete the link itself and not go through it, which the file in `outside` shows
  // at the end.
  fs::create_directory_symlink(outside, updates / "next.AbC123/lib/link");
  // Lacks the `next.` prefix and therefore has to survive.
  std::ofstream(updates / "other") << "not an install's";
  remove_earlier_installs(updates);
  EXPECT_FALSE(fs::exists(updates / "next.AbC123"));
  EXPECT_FALSE(fs::exists(updates / "next.partial"));
  EXPECT_TRUE(fs::exists(updates / "other"));
  EXPECT_EQ(read(outside / "kept"), "outside");
}

// The update folder planted as a link out of app data: refused, and the folder it
// points at keeps its mode.
TEST_F(Install, AnUpdateFolderThatIsALinkIsRefusedBeforeAnythingChanges) {
  auto outside = fresh("outside");
  // Set explicitly so that the umask doesn't matter; a change to 0700 through the link would show
  // in the check below.
  fs::permissions(outside, fs::perms(0755));
  // Bears the staging prefix, so the cleanup would delete it if it followed the link.
  std::ofstream(outside / "next.x") << "someone's";
  fs::create_directories(dir / "data");
  fs::create_directory_symlink(outside, dir / "data/updates");
  // The install folder is a valid one, which leaves the linked update folder as the reason for the
  // refusal.
  auto install_dir = own_install("app");
  LinuxInstaller installer({dir / "data/updates", install_dir, "vorlandine", {}, "1.0.4"},
                           [](const std::string&, const std::vector<std::string>&) -> std::optional<std::string> {
                             ADD_FAILURE() << "started";
                             return std::nullopt;
                           });
  EXPECT_EQ(installer.install(update_of(make_tar({{"vorlandine", "new", '0', 0755}, {"version", "1.0.5"}}))),
            std::optional<std::string>("the update folder is not this user's own"));
  // Cleanup opens the root by the same checks as install, but reports nothing, so only the
  // untouched folder shows that it stopped.
  remove_earlier_installs(dir / "data/updates");
  struct stat st{};
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(read(outside / "next.x"), "someone's");
  EXPECT_EQ(read(install_dir / "vorlandine"), "old");
}

}  // namespace
}  // namespace vorlandine::updates
