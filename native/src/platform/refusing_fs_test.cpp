/*
 * Tries writes on real files in a temporary folder, once in a refused folder and once in a
 * neighbour whose name starts the same way. The first test runs a table of write kinds against the
 * fixture's own layer. The second goes through the layer shared by the whole program, so it must
 * lift the refusal before it ends or later users of `fs()` would meet it.
 */
#include "platform/refusing_fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <type_traits>

namespace vorlandine {
namespace {

namespace fsys = std::filesystem;

struct RefusingFsTest : ::testing::Test {
  // Declared first because `shut` and `open` are built from it, and members are initialised in
  // order of declaration. mkdtemp fills in the X's in place, so it needs the writable buffer of
  // `t`.
  std::string root = [] {
    std::string t = (fsys::temp_directory_path() / "refusing-XXXXXX").string();
    return std::string(::mkdtemp(t.data()));
  }();
  std::string shut = root + "/Plays";
  // Shares the refused folder's name as a prefix, not its place.
  std::string open = root + "/Plays Elsewhere";
  RefusingFs layer;

  void SetUp() override {
    for (const auto& dir : {shut, open}) {
      fsys::create_directories(dir + "/sub");
      std::ofstream(dir + "/old.txt") << "kept";
    }
  }
  ~RefusingFsTest() override {
    std::error_code ec;
    fsys::remove_all(root, ec);
  }

  // The error number a write answered; 0 when it went through (a descriptor it opened is closed).
  template <class R>
  static int code_of(R r) {
    if (!r.ok()) return r.error().code;
    // The close is compiled only for `Result<int>`, whose value is an open descriptor; other
    // results have none to give back.
    if constexpr (std::is_same_v<R, Result<int>>) ::close(r.value());
    return 0;
  }
};

TEST_F(RefusingFsTest, EveryKindOfWriteBeneathARefusedFolderAnswersTheChosenErrorAndNothingElseDoes) {
  // The temporary folder has just accepted `old.txt`, so a read-only error here comes from the
  // layer and not from the disk.
  layer.refuse({shut}, EROFS);
  struct Case {
    const char* what;
    std::function<int(const std::string& dir)> write;
  };
  auto dirfd = [](const std::string& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
  const Case cases[] = {
      {"a new file", [&](const std::string& d) { return code_of(layer.open(d + "/new.txt", OpenMode::CreateNew, 0644)); }},
      {"rewriting a file", [&](const std::string& d) { return code_of(layer.open(d + "/old.txt", OpenMode::WriteExisting, 0)); }},
      {"a lock file", [&](const std::string& d) { return code_of(layer.open(d + "/x.lock", OpenMode::LockFile, 0600)); }},
      {"a folder", [&](const std::string& d) { return code_of(layer.mkdir(d + "/made")); }},
      {"a rename in", [&](const std::string& d) { return code_of(layer.rename(d + "/old.txt", d + "/moved.txt", RenameMode::NoReplace)); }},
      {"a link", [&](const std::string& d) { return code_of(layer.link(d + "/old.txt", d + "/linked.txt")); }},
      {"a removal", [&](const std::string& d) { return code_of(layer.unlink(d + "/old.txt")); }},
      {"a new file beneath an open folder", [&](const std::string& d) {
         int fd = dirfd(d);
         // The call gets only a descriptor and a relative name, so the refusal depends on finding
         // the folder's path from `fd`.
         int code = code_of(layer.open_beneath(fd, "sub/new.txt", OpenMode::CreateNew, 0644));
         ::close(fd);
         return code;
       }},
      {"a folder beneath an open one", [&](const std::string& d) {
         // Here the descriptor names `sub`, a level below the refused folder, so the match must
         // also hold for descendants.
         int fd = dirfd(d + "/sub");
         int code = code_of(layer.mkdir_at(fd, "made"));
         ::close(fd);
         return code;
       }},
      {"a rename beneath an open folder", [&](const std::string& d) {
         int fd = dirfd(d);
         int code = code_of(layer.rename_at(fd, "old.txt", "again.txt", RenameMode::NoReplace));
         ::close(fd);
         return code;
       }},
      {"a removal beneath an open folder", [&](const std::string& d) {
         int fd = dirfd(d);
         int code = code_of(layer.unlink_at(fd, "old.txt", false));
         ::close(fd);
         return code;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The renames and removals take `old.txt` out of the open folder when they succeed, so it is
    // made again for the next case. The refused folder needs no such repair: its copy must survive
    // the whole table, which is checked after the loop.
    if (!fsys::exists(open + "/old.txt")) std::ofstream(open + "/old.txt") << "kept";
    EXPECT_EQ(c.write(shut), EROFS);
    EXPECT_EQ(c.write(open), 0);
  }
  EXPECT_EQ(fsys::exists(shut + "/old.txt"), true) << "a refused removal removed";

  // Reading the refused folder still works, and lifting the refusal lets writes through.
  auto read = layer.open(shut + "/old.txt", OpenMode::ReadOnly, 0);
  ASSERT_TRUE(read.ok());
  (void)layer.close(read.value());
  // The empty list alone lifts the refusal; the code passed with it is stored but not answered.
  layer.refuse({}, EROFS);
  auto made = layer.open(shut + "/new.txt", OpenMode::CreateNew, 0644);
  ASSERT_TRUE(made.ok());
  (void)layer.close(made.value());
}

TEST_F(RefusingFsTest, TheProgramsLayerIsInUseOnlyWhileItRefusesSomething) {
  // The address is kept to prove that the very same object is back in use after the refusal is
  // lifted.
  FsOps* real = &fs();
  refuse_writes_beneath({shut}, EACCES);
  EXPECT_NE(&fs(), real);
  EXPECT_EQ(code_of(fs().mkdir(shut + "/made")), EACCES);
  refuse_writes_beneath({}, 0);
  EXPECT_EQ(&fs(), real);
  EXPECT_EQ(code_of(fs().mkdir(shut + "/made")), 0);
}

}  // namespace
}  // namespace vorlandine
