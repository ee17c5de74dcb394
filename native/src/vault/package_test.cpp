/*
 * Checks read_package on real temporary folders: the order and content of what it returns, what
 * does not count as a package, and each of its limits from both sides. The limit cases build a
 * fresh folder each and expect an exact message; the last part sits on the depth and size limits
 * and must succeed.
 */
#include "vault/package.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "vault/file_ops.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::put;
using testing::TempDir;

std::vector<std::string> paths_of(const std::vector<PackageFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path);
  return out;
}

// truncate gives the file its length without writing the data, so tests near the size limit stay
// quick.
void sparse(const std::string& path, std::uint64_t size) {
  put(path, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

TEST(Package, ReadsTheFolderWholeSortedByBytesWithLinksLeftOut) {
  TempDir d;
  const std::string pkg = d / "Act.pkg";
  put(pkg + "/b", "B");
  put(pkg + "/a/z", "Z");
  put(pkg + "/a/b/c", "C");
  put(pkg + "/a-b", "dash");  // '-' sorts before '/' byte by byte
  // The first byte, 0xC3, sorts after ASCII letters only when bytes compare as unsigned; as signed
  // values it would come first.
  put(pkg + "/\xC3\xA9", "e");
  put(d / "outside", "secret");
  std::filesystem::create_symlink(d / "outside", pkg + "/link");
  // This link points back to the parent of the package, so following it would walk in circles.
  std::filesystem::create_directory_symlink(d.path(), pkg + "/up");

  auto r = read_package(pkg);
  ASSERT_TRUE(r.ok()) << r.error().text;
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ(paths_of(**r), (std::vector<std::string>{"a-b", "a/b/c", "a/z", "b", "\xC3\xA9"}));
  EXPECT_EQ((**r)[1].bytes, "C");

  std::filesystem::create_directories(d / "Empty.pkg");
  auto empty = read_package(d / "Empty.pkg");
  // An empty folder is a package with no files, which differs from the empty optional given for a
  // file or a link.
  ASSERT_TRUE(empty.ok() && empty->has_value());
  EXPECT_TRUE((*empty)->empty());
}

TEST(Package, AFileOrALinkIsNoPackageAndAMissingPathFails) {
  TempDir d;
  put(d / "Act.fountain", "x");
  std::filesystem::create_directories(d / "Real.pkg");
  std::filesystem::create_directory_symlink(d / "Real.pkg", d / "Linked.pkg");
  for (const char* name : {"Act.fountain", "Linked.pkg"}) {
    auto r = read_package(d / name);
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_FALSE(r->has_value()) << name;
  }
  auto missing = read_package(d / "Nothing.pkg");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

TEST(Package, RefusesWhatGoesPastItsLimits) {
  const std::string size_text =
      "This file is larger than Vorlandine's 16 MiB document limit. Its original has not been changed.";
  struct Case {
    const char* name;
    std::function<void(const std::string& pkg)> make;
    std::string error;
  };
  const Case cases[] = {
      {"sixteen folders deep is the most",
       [](const std::string& pkg) {
         std::string p = pkg;
         // Builds 17 nested folders, one more than the limit of 16.
         for (int i = 0; i < kMaxPackageDepth + 1; ++i) p += "/d";
         put(p + "/f", "x");
       },
       kTooManyPackageFiles},
      {"one file past the count",
       [](const std::string& pkg) {
         // Counts from 0 up to and including 4096, which makes 4097 files.
         for (std::size_t i = 0; i <= kMaxPackageFiles; ++i) put(pkg + "/" + std::to_string(i), "");
       },
       kTooManyPackageFiles},
      {"files that together pass the size",
       [](const std::string& pkg) {
         // Each file fits alone, but together they are 2 bytes over: 8388609 twice is 16777218,
         // against a limit of 16777216.
         sparse(pkg + "/a", kMaxDocumentBytes / 2 + 1);
         sparse(pkg + "/b", kMaxDocumentBytes / 2 + 1);
       },
       size_text},
  };
  for (const auto& c : cases) {
    TempDir d;
    c.make(d / "P.pkg");
    auto r = read_package(d / "P.pkg");
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().text, c.error) << c.name;
  }

  // Exactly at the limits reads.
  TempDir d;
  std::string p = d / "P.pkg";
  for (int i = 0; i < kMaxPackageDepth; ++i) p += "/d";
  put(p + "/f", "x");
  // With the one byte of "f", the total is exactly kMaxDocumentBytes.
  sparse(d / "P.pkg/big", kMaxDocumentBytes - 1);
  auto r = read_package(d / "P.pkg");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ((*r)->size(), 2u);
}

}  // namespace
}  // namespace vorlandine::vault
