/*
 * Checks the path helpers against fixed strings first, then against real folders. The Windows
 * forms are plain text rules, so those cases never touch the disk. The handle test renames a
 * folder and puts another in its place, and the last test reaches one folder both directly and
 * through a link. Both of these work in a TempDir of their own, so neither depends on the other's
 * files.
 */
#include "long_path/long_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "vault/test_support.hpp"

namespace vorlandine::long_path {
namespace {

// The extra NUL becomes part of the string and counts in its length, so a result without its
// terminator compares unequal.
std::u16string u(const char16_t* s) { return std::u16string(s) + u'\0'; }

TEST(WidePath, PrefixesDrivePathsWrittenWithBackslashes) {
  EXPECT_EQ(*to_wide_path("C:\\Plays\\a.md"), u(u"\\\\?\\C:\\Plays\\a.md"));
  EXPECT_EQ(*to_wide_path("C:/Plays/a.md"), u(u"C:/Plays/a.md"));
  EXPECT_EQ(*to_wide_path("Plays\\a.md"), u(u"Plays\\a.md"));
  EXPECT_EQ(*to_wide_path("\\\\srv\\share\\a"), u(u"\\\\srv\\share\\a"));
  EXPECT_EQ(*to_wide_path("/home/w/Plays"), u(u"/home/w/Plays"));
  // The explicit length 6 keeps the NUL and the "b" after it; built from the bare literal, the
  // string would end at "C:\a".
  EXPECT_EQ(to_wide_path(std::string("C:\\a\0b", 6)).error().text, "a path contains a null character");
}

TEST(LongPath, PrefixAboveTwoHundredFortySevenUnits) {
  // 3 units for "C:\" and 244 letters make 247, the longest path left alone; one more letter
  // brings the prefix.
  std::string p247 = "C:\\" + std::string(244, 'a');
  EXPECT_EQ(to_long_path(p247), p247);
  EXPECT_EQ(to_long_path(p247 + "b"), "\\\\?\\" + p247 + "b");
  std::string astral = "C:\\" + std::string(243, 'a') + "\xF0\x9F\x8E\xAD";  // 247 characters, 248 units
  EXPECT_EQ(to_long_path(astral).rfind("\\\\?\\", 0), 0u);
  // "\\srv\share\" is 12 units, so with 240 more the path has 252. The prefix stands in for the
  // two leading backslashes, hence substr(2).
  std::string unc = "\\\\srv\\share\\" + std::string(240, 'x');
  EXPECT_EQ(to_long_path(unc), "\\\\?\\UNC\\" + unc.substr(2));
  std::string posix = "/" + std::string(300, 'p');
  EXPECT_EQ(to_long_path(posix), posix);
}

TEST(NormalizePath, DropsTheVerbatimPrefixWhereSafe) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\\\?\\c:\\a\\b", "C:\\a\\b"},
      {"\\\\?\\UNC\\srv\\sh\\x", "\\\\srv\\sh\\x"},
      {"\\\\?\\C:\\a\\con.txt", "\\\\?\\C:\\a\\con.txt"},
      {"\\\\?\\C:\\a\\COM1", "\\\\?\\C:\\a\\COM1"},
      {"\\\\?\\C:\\a\\lpt\xC2\xB9.md", "\\\\?\\C:\\a\\lpt\xC2\xB9.md"},
      {"\\\\?\\C:\\a\\trailing.", "\\\\?\\C:\\a\\trailing."},
      {"\\\\?\\C:\\a\\space ", "\\\\?\\C:\\a\\space "},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
      {"\\\\?\\C:\\a\\com10\\.con", "C:\\a\\com10\\.con"},
      {"\\\\?\\C:\\", "C:\\"},
      {"C:\\plain", "C:\\plain"},
      {"/home/w/Plays", "/home/w/Plays"},
  };
  // The prefix must stay where the plain path could be read as something else: a device name with
  // or without an extension, a trailing dot or space, or "..". "com10" and ".con" are not device
  // names, so that path loses it.
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.in), c.out) << c.in;
  EXPECT_TRUE(is_reserved_device_name("conout$.log"));
  EXPECT_FALSE(is_reserved_device_name("console"));
}

TEST(FolderHandle, ConfirmsOnlyTheSameFolderAtItsPath) {
  vault::testing::TempDir d;
  std::filesystem::create_directories(d / "Plays");
  auto h = folder_handle(d / "Plays");
  ASSERT_TRUE(h.has_value());
  auto parsed = parse_folder_handle(*h);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->path, d / "Plays");
  EXPECT_EQ(parsed->handle, *h);
  EXPECT_EQ(h->rfind("id:" + vault::identity_text(*vault::file_identity(d / "Plays")) + ":", 0), 0u);

  // The handle is not followed to the new name: with nothing left at its stored path, it no longer
  // parses.
  std::filesystem::rename(d / "Plays", d / "Renamed");
  EXPECT_FALSE(parse_folder_handle(*h).has_value());
  // The first folder still exists as "Renamed", so the new one cannot have been given its inode
  // and the identities must differ.
  std::filesystem::create_directories(d / "Plays");  // another folder under the old name
  EXPECT_FALSE(parse_folder_handle(*h).has_value());
  for (const char* bad : {"", "id:", "id:1-2", "xx:1-2:/tmp", "id:zz:/tmp"})
    EXPECT_FALSE(parse_folder_handle(bad).has_value()) << bad;
  // The identity ends at the first ":" after "id:", the path may hold more.
  std::filesystem::create_directories(d / "a:b");
  auto colon = folder_handle(d / "a:b");
  EXPECT_EQ(parse_folder_handle(*colon)->path, d / "a:b");
  EXPECT_FALSE(folder_handle(d / "missing").has_value());
}

TEST(PathForms, ComponentsSamePathAndAccounts) {
  // The root counts as a component, empty and inner "." parts vanish, and a leading "." and any
  // ".." stay.
  EXPECT_EQ(component_texts("/a/./b//c/"), (std::vector<std::string>{"/", "a", "b", "c"}));
  EXPECT_EQ(component_texts("./a/../b"), (std::vector<std::string>{".", "a", "..", "b"}));
  vault::testing::TempDir d;
  std::filesystem::create_directories(d / "real");
  std::filesystem::create_directory_symlink(d / "real", d / "link");
  auto canon = *normalize_os_path(d / "real");
  EXPECT_TRUE(same_path(canon, d / "link"));
  EXPECT_TRUE(same_path(canon, d / "real/"));
  EXPECT_FALSE(same_path(canon, d / "REAL"));
  EXPECT_EQ(normalize_os_path(d / "missing").error().kind, ErrorKind::NotFound);

  // "zeta" is written first but sorts after "alpha". The missing "/no/such" is kept as written,
  // the link resolves to the real folder, and the members without a "path" give nothing.
  std::string json = R"({"zeta":{"path":")" + d / "link" + R"("},"alpha":{"path":"/no/such"},"n":3,"x":{"p":1}})";
  EXPECT_EQ(account_paths(json), (std::vector<std::string>{"/no/such", canon}));
  EXPECT_TRUE(account_paths("not json").empty());

  vault::testing::put(d / "real/b", "");
  vault::testing::put(d / "real/a", "");
  auto names = entry_names(d / "real");
  // A folder lists its entries in no fixed order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

  // 0b101 has bits 0 and 2 set, which are drives A and C; B is skipped.
  auto roots = drive_cloud_roots(0b101, [](char drive) {
    return std::vector<std::string>{std::string(1, drive) + ":\\Dropbox"};
  });
  EXPECT_EQ(roots, (std::vector<std::string>{"A:\\Dropbox", "C:\\Dropbox"}));
  EXPECT_TRUE(drive_cloud_roots(0, [](char) { return std::vector<std::string>{"x"}; }).empty());
}

}  // namespace
}  // namespace vorlandine::long_path
