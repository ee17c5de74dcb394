/*
 * Fixes the exact words for file errors, by table for single errors and by example for prefixed
 * ones. The strings are written out here instead of taken from the header constants, so a changed
 * wording fails a test.
 */
#include "vault/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vorlandine::vault {
namespace {

// The cases cover three routes: codes with words of their own, codes that fall back to their kind,
// such as ETIMEDOUT, and own errors with and without text.
TEST(DescribeIoError, FixedWordsNeverTheSystemsMessage) {
  struct Case {
    IoError e;
    const char* words;
  } cases[] = {
      {sys_error(ENOENT), "No such file or directory"},
      {sys_error(EACCES), "Permission denied"},
      {sys_error(EROFS), "Read-only file system"},
      {sys_error(kSharingViolation), "in-use: The file is open in another program"},
      {sys_error(kLockViolation), "in-use: The file is open in another program"},
      {sys_error(ENOSPC), "No space left on device"},
      {sys_error(EEXIST), "File exists"},
      {sys_error(EDQUOT), "Disk quota exceeded"},
      {sys_error(EIO), "Input/output error"},
      {sys_error(ENOTDIR), "No such file or directory"},
      {sys_error(EBUSY), "in-use: The file is open in another program"},
      {sys_error(ETXTBSY), "in-use: The file is open in another program"},
      {sys_error(ETIMEDOUT), "timed out"},
      {sys_error(ENOTCONN), "not connected"},
      {sys_error(EISDIR), "is a directory"},
      {sys_error(ENAMETOOLONG), "invalid filename"},
      {sys_error(EPROTO), "uncategorized error"},
      {own_error(ErrorKind::NotFound, "folder-gone: entity not found"), "folder-gone: entity not found"},
      {own_error(ErrorKind::WouldBlock, ""), "operation would block"},
      {own_error(ErrorKind::Uncategorized, ""), "uncategorized error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_io_error(c.e), c.words);
    // The temporary copy selects the rvalue overload and leaves c.e whole for the next check.
    EXPECT_EQ(describe_io_error(IoError(c.e)), c.words);
    EXPECT_EQ(describe_io_error(c.e).find("os error"), std::string::npos);
  }
  EXPECT_EQ(kind_description(ErrorKind::NotFound), "entity not found");
  EXPECT_EQ(kind_description(ErrorKind::Other), "other error");
}

TEST(Refused, PutsTheWordBeforeTheWordsAndKeepsTheKind) {
  IoError r = refused("locked", sys_error(EACCES));
  EXPECT_EQ(describe_io_error(r), "locked: Permission denied");
  EXPECT_EQ(r.kind, ErrorKind::PermissionDenied);
  // With code 0 and no text, the kind's words follow the prefix.
  EXPECT_EQ(describe_io_error(refused("folder-gone", IoError{ErrorKind::NotFound, 0, {}})),
            "folder-gone: entity not found");
}

}  // namespace
}  // namespace vorlandine::vault
