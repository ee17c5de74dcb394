#include "app_store/store_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "folder_access/test_support.hpp"
#include "vault/io_error.hpp"

namespace vorlandine::app_store {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// With the kernel's openat2, and with the walk that stands in where it is missing.
struct StoreDirTest : ::testing::TestWithParam<bool> {
  // The switch outlives a single test, so the destructor turns it back on for whatever runs next.
  StoreDirTest() { use_openat2(GetParam()); }
  ~StoreDirTest() override { use_openat2(true); }
  TempDir t;
  // Must stay below t: members are initialized in order of declaration, and this one takes its
  // base path from t.
  StoreDir dir{t.sub("app"), "plays/P1", "store"};
  std::string words(const IoError& e) { return vault::describe_io_error(e); }
};

TEST_P(StoreDirTest, WritesReadsListsAndRemovesBeneathItsFolder) {
  // Nothing has been written yet, so even the base folder is missing, and the answer is still none
  // rather than an error.
  EXPECT_FALSE(dir.read({"a", "b"})->has_value());
  ASSERT_TRUE(dir.write({"a", "b", "c.txt"}, "words").ok());
  EXPECT_EQ(read_file(t.sub("app/plays/P1/a/b/c.txt")), "words");
  EXPECT_EQ(**dir.read({"a", "b", "c.txt"}), "words");
  ASSERT_TRUE(dir.write({"a", "b", "c.txt"}, "other").ok());
  EXPECT_EQ(**dir.read({"a", "b", "c.txt"}), "other");
  ASSERT_TRUE(dir.write({"a", "d"}, "").ok());
  auto listed = dir.list({"a"});
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 2u);  // no temporary left behind
  EXPECT_EQ((*listed)[0].name, "b");
  EXPECT_EQ((*listed)[1].name, "d");
  EXPECT_TRUE(dir.list({"a", "d"})->empty());  // a file is no folder
  EXPECT_EQ(words(dir.read({"a"}).error()), "is a directory");
  ASSERT_TRUE(dir.remove({"a"}).ok());
  EXPECT_FALSE(std::filesystem::exists(t.sub("app/plays/P1/a")));
  EXPECT_TRUE(dir.remove({"a", "gone"}).ok());
}

TEST_P(StoreDirTest, NeverPassesALink) {
  t.write("outside/f", "outside words");
  ASSERT_TRUE(dir.write({"x"}, "x").ok());
  ASSERT_EQ(::symlink(t.sub("outside").c_str(), t.sub("app/plays/P1/in").c_str()), 0);
  ASSERT_EQ(::symlink(t.sub("outside/f").c_str(), t.sub("app/plays/P1/f").c_str()), 0);
  const std::string link = "path goes through a symbolic link, which the store does not follow";
  EXPECT_EQ(words(dir.read({"in", "f"}).error()), link);
  // A link as the last name is refused just like one in the middle of a path.
  EXPECT_EQ(words(dir.read({"f"}).error()), link);
  EXPECT_EQ(words(dir.write({"in", "g"}, "x").error()), link);
  EXPECT_EQ(words(dir.lock({"in", "g.lock"}).error()), link);
  EXPECT_EQ(words(dir.list({"in"}).error()), link);
  EXPECT_TRUE(dir.remove({"in"}).ok());  // the link itself
  EXPECT_EQ(read_file(t.sub("outside/f")), "outside words");
  // Only f is left outside, which shows that the refused write and lock made no file there before
  // failing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.sub("outside")), {}), 1);
}

TEST_P(StoreDirTest, ALockIsHeldUntilLetGo) {
  auto first = dir.lock({"owners", "o.lock"});
  ASSERT_TRUE(first.ok());
  // flock locks belong to the open file, not the process, so a second open conflicts even within
  // one process.
  auto second = dir.lock({"owners", "o.lock"});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind, ErrorKind::WouldBlock);
  // The lock file goes while it is still held; the later lock must then make and lock a new file.
  ASSERT_TRUE(dir.remove_file({"owners", "o.lock"}).ok());
  first->release();
  EXPECT_TRUE(dir.lock({"owners", "o.lock"}).ok());
}

TEST(StoreNames, RefuseAnythingButPlainNames) {
  EXPECT_EQ(*split_names("a/./b\\c/", "store"), (std::vector<std::string>{"a", "b", "c"}));
  // "a/../b" would stay inside if resolved, yet it is refused.
  for (std::string_view bad : {"..", "a/../b", "/a", "\\a", "C:\\a", "c:a"})
    EXPECT_EQ(split_names(bad, "store").error().text, "path escapes the store") << bad;
}

INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, StoreDirTest, ::testing::Bool());

}  // namespace
}  // namespace vorlandine::app_store
