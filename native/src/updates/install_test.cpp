#include "updates/install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "updates/update_fixture.hpp"

namespace vorlandine::updates {
namespace {

namespace fs = std::filesystem;
using testing_support::make_tar;
using testing_support::TarEntry;

struct Install : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/vorl-install.XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path fresh(const char* name) {
    fs::create_directories(dir / name);
    return dir / name;
  }
  static std::string read(const fs::path& p) { return vorlandine::testing::read_file(p); }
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
  EXPECT_FALSE(st.st_mode & (S_IXUSR | S_IRWXG | S_IRWXO));
}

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
    EXPECT_FALSE(fs::exists(dir / "evil")) << c.name;
  }
  auto dest = fresh("damaged");
  std::string tar = make_tar({{"f", "x"}});
  tar[150] ^= 1;  // the checksum
  EXPECT_NE(unpack_archive(tar, dest), std::nullopt);
  EXPECT_NE(unpack_archive(make_tar({{"f", "x"}}).substr(0, 700), fresh("short")), std::nullopt);
  EXPECT_NE(unpack_archive("", fresh("empty")), std::nullopt);
}

TEST_F(Install, SwapsTheInstallFolderAndStartsTheNewProgram) {
  auto install_dir = fresh("app");
  std::ofstream(install_dir / "vorlandine") << "old";
  std::vector<std::string> started;
  LinuxInstaller installer({dir / "data/updates", install_dir, "vorlandine", {"--updated"}, "1.0.4"},
                           [&](const std::string& path, const std::vector<std::string>& argv) -> std::optional<std::string> {
                             started = argv;
                             EXPECT_EQ(path, argv[0]);
                             EXPECT_EQ(read(path), "#!/bin/sh\nnew\n");
                             return std::nullopt;
                           });
  auto tar = make_tar({{"vorlandine", "#!/bin/sh\nnew\n", '0', 0755}, {"lib/x", "y"}, {"version", "1.0.5\n"}});
  ASSERT_EQ(installer.install(update_of(tar)), std::nullopt);
  EXPECT_EQ(started, (std::vector<std::string>{(install_dir / "vorlandine").string(), "--updated"}));
  EXPECT_EQ(read(install_dir / "lib/x"), "y");
  struct stat st{};
  ASSERT_EQ(::stat((dir / "data/updates").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_empty(dir / "data/updates"));  // the old version went
}

TEST_F(Install, AFailureLeavesTheProgramAsItWas) {
  auto install_dir = fresh("app");
  std::ofstream(install_dir / "vorlandine") << "old";
  LinuxInstaller fails_to_start({dir / "data/updates", install_dir, "vorlandine", {}, "1.0.4"},
                                [](const std::string&, const std::vector<std::string>&) -> std::optional<std::string> {
                                  return "the new version could not be started: denied";
                                });
  auto good = make_tar({{"vorlandine", "new", '0', 0755}, {"version", "1.0.5"}});
  EXPECT_EQ(fails_to_start.install(update_of(good)), "the new version could not be started: denied");
  EXPECT_EQ(read(install_dir / "vorlandine"), "old");

  LinuxInstaller never_started({dir / "data/updates", install_dir, "vorlandine", {}, "1.0.4"},
                               [](const std::string&, const std::vector<std::string>&) -> std::optional<std::string> {
                                 ADD_FAILURE() << "started";
                                 return std::nullopt;
                               });
  for (const auto& tar : {make_tar({{"other", "x", '0', 0755}}), make_tar({{"vorlandine", "not runnable", '0', 0644}}),
                          make_tar({{"../vorlandine", "x", '0', 0755}})})
    EXPECT_NE(never_started.install(update_of(tar)), std::nullopt);
  EXPECT_EQ(read(install_dir / "vorlandine"), "old");
  EXPECT_TRUE(fs::is_empty(dir / "data/updates"));
}

// The offer is unsigned, the archive signed: an older archive offered under a newer number
// names its own version and is refused, the program left as it was.
TEST_F(Install, OnlyTheVersionOfferedAndNewerThanTheRunningOneIsInstalled) {
  auto install_dir = fresh("app");
  std::ofstream(install_dir / "vorlandine") << "old";
  int started = 0;
  LinuxInstaller installer({dir / "data/updates", install_dir, "vorlandine", {}, "1.0.4"},
                           [&](const std::string&, const std::vector<std::string>&) -> std::optional<std::string> {
                             ++started;
                             return std::nullopt;
                           });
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
    EXPECT_EQ(installer.install(update_of(make_tar(entries), c.offered)), std::optional<std::string>(c.error));
    EXPECT_EQ(read(install_dir / "vorlandine"), "old");
    EXPECT_TRUE(fs::is_empty(dir / "data/updates"));
  }
  EXPECT_EQ(started, 0);
  EXPECT_EQ(installer.install(update_of(make_tar({{"vorlandine", "new", '0', 0755}, {"version", "1.0.5\n"}}), "1.0.5")),
            std::nullopt);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(read(install_dir / "vorlandine"), "new");
}

}  // namespace
}  // namespace vorlandine::updates
