/*
 * Exercises the journal against real temporary folders: the exact record text and its lenient
 * reading, the refusal of bad records, lock names and conflicts, and the life of saved copies.
 * Most tests put files in place by hand or through the journal's own calls, then check the result
 * or the exact error text. Steps within a test build on the files left by earlier ones, so their
 * order matters.
 */
#include "vault/write_journal.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::TempDir;

std::string record(const std::string& id, const std::string& extra = "") {
  // `extra` lands just before the closing brace, so it must begin with a comma. Unknown keys are
  // ignored on reading, which lets the tests use it as padding.
  return R"({"id":")" + id +
         R"(","rel":"a.md","temporary":".a.md.1.tmp","staged":{"device":1,"inode":2},"baseline":null,"new_hash":"sha256:00","created_ms":5)" +
         extra + "}";
}

TEST(IntentRecord, WritesCompactFixedOrderAndReadsLeniently) {
  Intent in{"18c1a2b", "Acts/One.fountain", "Acts/.One.fountain.1.tmp", {42, 7}, "sha256:ab", "sha256:cd", 9};
  std::string text = encode_intent(in);
  // Compares the whole string, so a change in key order, spacing or spelling fails here even if
  // the record would still decode.
  EXPECT_EQ(text,
            R"({"id":"18c1a2b","rel":"Acts/One.fountain","temporary":"Acts/.One.fountain.1.tmp","staged":{"device":42,"inode":7},"baseline":"sha256:ab","new_hash":"sha256:cd","created_ms":9})");
  auto back = decode_intent(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->staged, (FileIdentity{42, 7}));
  EXPECT_EQ(*back->baseline, "sha256:ab");

  // Any key order, unknown keys, no baseline; or an array of the values in order.
  auto loose = decode_intent(
      R"({"created_ms":1,"x":[1,{"y":2}],"new_hash":"h","staged":[3,4],"temporary":"t","rel":"r","id":"a"})");
  ASSERT_TRUE(loose.ok()) << loose.error().text;
  EXPECT_FALSE(loose->baseline.has_value());
  EXPECT_EQ(loose->staged, (FileIdentity{3, 4}));
  auto arr = decode_intent(R"(["a","r","t",{"device":1,"inode":2},null,"h",3])");
  ASSERT_TRUE(arr.ok()) << arr.error().text;
  EXPECT_EQ(arr->created_ms, 3u);
}

TEST(IntentRecord, ReadingErrorsNameWhatFailed) {
  // The positions can be counted by hand. In the duplicate case, column 14 is the closing quote of
  // the second "id"; in the unfinished one, the second line is eight characters long and ends at
  // column 8.
  struct Case {
    const char* text;
    const char* starts;
  } cases[] = {
      {R"({"id":"a","rel":"r","staged":{"device":1,"inode":2},"new_hash":"h","created_ms":1})",
       "missing field `temporary` at line 1 column "},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"(["a","r","t"])", "invalid length 3, expected struct Intent with 7 elements at line 1 column"},
      {R"({"id":"a","rel":"r","temporary":"t","staged":{"device":1},"new_hash":"h","created_ms":1})",
       "missing field `inode`"},
      {R"({"id":"a","rel":"r","temporary":"t","staged":[1],"new_hash":"h","created_ms":1})",
       "invalid length 1, expected struct FileIdentity with 2 elements"},
      {R"({"id":7})", "invalid type: number, expected a string"},
      {"{\n  \"id\": ", "EOF while parsing a value at line 2 column 8"},
      {R"({"id":"a"} x)", "trailing characters"},
      {R"({"id":"a","rel":"r","temporary":"t","staged":{"device":-1,"inode":2},"new_hash":"h","created_ms":1})",
       "invalid type: number, expected u64"},
  };
  for (const auto& c : cases) {
    auto r = decode_intent(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It lets cases leave out the column or the rest of the message.
    EXPECT_EQ(r.error().text.rfind(c.starts, 0), 0u) << r.error().text;
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidData);
  }
}

TEST(ListIntents, RefusesRecordsThatCannotBeTrusted) {
  TempDir d;
  std::string j = d.path(), w = d / "writes";
  EXPECT_TRUE(list_intents(j)->empty());  // no writes folder

  // The extension keeps this file out of the list, so its content is never parsed.
  testing::put(w + "/notes.txt", "not a record");
  testing::put(w + "/abc.json", record("abc"));
  auto ok = list_intents(j);
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(ok->size(), 1u);

  // Each case overwrites the same abc.json, so the folder holds one bad record at a time. The
  // first has a valid id that belongs to another file name, the second an id with characters that
  // are not allowed, and the third padding that alone fills the limit.
  struct Case {
    std::string name, body, text;
  } cases[] = {
      {"abc.json", record("abd"), "The unfinished save has a different identity."},
      {"abc.json", record("ab/g"), "invalid write identifier"},
      {"abc.json", record("abc", ",\"pad\":\"" + std::string(65536, 'x') + "\""),
       "The unfinished save record could not be read safely."},
  };
  for (const auto& c : cases) {
    testing::put(w + "/" + c.name, c.body);
    auto r = list_intents(j);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().text, c.text);
    EXPECT_TRUE(testing::exists(w + "/" + c.name));  // the record stays
  }
  // Exactly at the size limit is read.
  std::string exact = record("abc", ",\"pad\":\"" + std::string(65536 - record("abc", ",\"pad\":\"\"").size(), 'x') + "\"");
  // The padding is the limit less the size of a record with empty padding; this confirms the sum
  // before the boundary is tested.
  ASSERT_EQ(exact.size(), 65536u);
  testing::put(w + "/abc.json", exact);
  EXPECT_TRUE(list_intents(j).ok());
  // One trailing space makes 65537 bytes. White space after the value is legal JSON, so the size
  // is what gets it refused.
  testing::put(w + "/abc.json", exact + " ");
  EXPECT_EQ(list_intents(j).error().text, "The unfinished save record could not be read safely.");

  // The old file must go first, because a link cannot be created over an existing name. The link's
  // target does not exist; the entry is refused for being a link.
  std::filesystem::remove(w + "/abc.json");
  std::filesystem::create_symlink(d / "elsewhere.json", w + "/abc.json");
  EXPECT_EQ(list_intents(j).error().text, "The unfinished save record could not be read safely.");
}

TEST(WriteLocks, PathKeysShareOneLockFile) {
  std::string a = write_lock_path("/j", "Acts/Scène.md");
  // Differs from the first path in letter case, in writing the accent as a separate combining
  // mark, and in a trailing slash, yet gives the same lock.
  EXPECT_EQ(a, write_lock_path("/j", "acts/SCE\xCC\x80NE.MD/"));
  // A backslash is an ordinary character here, not another way to write the separator.
  EXPECT_NE(write_lock_path("/j", "a/b"), write_lock_path("/j", "a\\b"));
  std::string name = last_name(a);
  ASSERT_EQ(name.size(), 64u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);

  TempDir d;
  auto held = take_write_lock(d.path(), "A.md");
  ASSERT_TRUE(held.ok());
  // The second attempt comes from the same process under another spelling, so the lock must hold
  // within a process as well as between them.
  auto again = take_write_lock(d.path(), "a.md");
  EXPECT_EQ(again.error().kind, ErrorKind::WouldBlock);
  release_file_lock(*held);
  EXPECT_TRUE(take_write_lock(d.path(), "a.md").ok());
}

TEST(SavedCopies, KeptOnceListedNewestFirstAndVerified) {
  TempDir d;
  std::string j = d.path();
  EXPECT_TRUE(saved_copies(j)->empty());
  // The first two share a time so that their ids must decide the order. They are kept in the
  // reverse order below, so the expected list cannot come from the order of writing.
  Intent w1{"1a", "a.md", "t", {}, std::nullopt, "h", 100};
  Intent w2{"1b", "b.md", "t", {}, std::nullopt, "h", 100};
  Intent w3{"0c", "c.md", "t", {}, std::nullopt, "h", 200};
  ASSERT_TRUE(keep_saved_copy(j, w2, "two").ok());
  ASSERT_TRUE(keep_saved_copy(j, w1, "one").ok());
  ASSERT_TRUE(keep_saved_copy(j, w1, "one").ok());  // again: no second copy
  ASSERT_TRUE(keep_saved_copy(j, w3, "three").ok());
  auto list = saved_copies(j);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].rel, "c.md");
  EXPECT_EQ((*list)[1].rel, "a.md");  // equal createdMs: ascending id
  EXPECT_EQ((*list)[2].rel, "b.md");
  EXPECT_EQ((*list)[1].id, "1a-" + sha256_hex("one"));
  EXPECT_EQ((*list)[1].hash, content_hash("one"));
  EXPECT_EQ(*read_saved_copy(j, (*list)[1].id), "one");

  // Altered bytes fail verification but stay listed.
  testing::put(*saved_copy_path(j, (*list)[1].id, "bytes"), "tampered");
  // The record is untouched, so the list still shows the copy; the hash comparison on reading is
  // what notices the change.
  EXPECT_EQ(read_saved_copy(j, (*list)[1].id).error().text, "The saved copy could not be verified.");
  EXPECT_EQ(saved_copies(j)->size(), 3u);
  // Bytes without a record are never listed.
  testing::put(d / "saved-copies/ff-00.bytes", "orphan");
  EXPECT_EQ(saved_copies(j)->size(), 3u);
  // A different id fails before touching the disk.
  EXPECT_EQ(read_saved_copy(j, "../x").error().text, "invalid saved-copy identifier");
  EXPECT_EQ(read_saved_copy(j, "").error().text, "invalid saved-copy identifier");
  // "dead" is made of hex digits and passes the id check, so this failure comes from the missing
  // record file.
  EXPECT_EQ(describe_io_error(read_saved_copy(j, "dead").error()), "No such file or directory");
  // A record whose file name is not its id fails the list.
  testing::put(d / "saved-copies/ab.json", encode_saved_copy(SavedCopy{"cd", "x", "h", 1}));
  // The id "cd" leads to cd.json rather than ab.json, and that one mismatch fails the whole list,
  // including the three good copies.
  EXPECT_EQ(saved_copies(j).error().text, "A saved copy has a different identity.");
}

}  // namespace
}  // namespace vorlandine::vault
