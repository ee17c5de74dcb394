/*
 * Checks the export functions through what they return and what they leave on disk. Text goes in
 * as names or Base64, and the tests compare the cleaned name, the decoded bytes or the exact error
 * sentence, an empty error meaning success. The writer tests work inside a temporary directory and
 * read the files back, so a target that was damaged, followed through a link or left beside a
 * stray file shows up. The slot test relies on a count shared by the whole process, so slots are
 * released when their pointers go out of scope.
 */
#include "export/export_file.hpp"
#include "base/strict_base64.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "folder_access/test_support.hpp"

namespace vorlandine::exports {
namespace {

namespace fs = std::filesystem;

// Read in binary mode so that the comparison sees the bytes exactly as they were written.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ExportKinds, AreMatchedExactly) {
  EXPECT_EQ(export_kind("pdf")->title, "Export PDF");
  EXPECT_EQ(export_kind("docx")->filter_name, ".docx");
  EXPECT_EQ(export_kind("odt")->default_name, "Script.odt");
  // Case matters: "pdf" has a row and "PDF" has none, so callers have to test the optional before
  // they use it.
  EXPECT_FALSE(export_kind("PDF"));
  EXPECT_FALSE(export_kind("rtf"));
  EXPECT_EQ(unknown_kind_text("PDF"), "cannot export a PDF file");
}

TEST(ExportBytes, DecodeStrictlyUnderTheLimit) {
  EXPECT_EQ(decode_export_bytes("AAEC").bytes, std::string("\0\1\2", 3));
  // Three checks in turn: a length that is no multiple of four, padding followed by more data, and
  // a character outside the alphabet, reported by its code (42 is '*') and its offset from zero.
  EXPECT_EQ(decode_export_bytes("AAE").error, "Invalid input length: 3");
  EXPECT_EQ(decode_export_bytes("AA=C").error, "Invalid padding");
  EXPECT_EQ(decode_export_bytes("AA*C").error, "Invalid symbol 42, offset 2.");
}

TEST(ExportBytes, TakeExactly256MiBAndRefuseOneCharacterMoreUnread) {
  std::string text;
  text.reserve(kMaxExportBase64 + 1);
  // The 'A's make 89,478,485 groups of three bytes, 268,435,455 in all, and the padded last group
  // adds the one byte that reaches the limit.
  text.assign(kMaxExportBase64 - 4, 'A');
  text += "AA==";  // 357,913,944 characters: exactly 268,435,456 bytes
  auto exact = decode_export_bytes(text);
  EXPECT_EQ(exact.error, "");
  EXPECT_EQ(exact.bytes.size(), kMaxExportBytes);
  exact = {};
  text.back() = '*';  // would fail to decode: the size is refused first
  text += "=";
  EXPECT_EQ(decode_export_bytes(text).error, "the export is too large (maximum 256 MB)");
}

TEST(ExportNames, ProposeOnlyTheLastComponentCleaned) {
  const auto pdf = *export_kind("pdf");
  struct Case {
    std::string suggested, proposed;
  };
  // Both slashes separate folders, and each forbidden character becomes one space without runs
  // being merged, so "x: y?.pdf" gives "x  y .pdf". Dots and spaces at the end are dropped, and no
  // extension is added to "Draft". The NUL case passes its length of 9, since a plain literal
  // would end at the NUL.
  for (const auto& c : std::vector<Case>{{"a/b/Play.pdf", "Play.pdf"},
                                         {"..\\..\\x: y?.pdf", "x  y .pdf"},
                                         {"", "Script.pdf"},
                                         {"/", "Script.pdf"},
                                         {"..", "Script.pdf"},
                                         {"a/..", "Script.pdf"},
                                         {"Draft. . .", "Draft"},
                                         {std::string("Nul\0l.pdf", 9), "Nul l.pdf"}}) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(proposed_name(c.suggested, pdf), c.proposed);
  }
  EXPECT_EQ(proposed_name("", *export_kind("odt")), "Script.odt");
}

TEST(ExportNames, PrintStemsAreCutThenTrimmed) {
  EXPECT_EQ(print_file_stem("Act 1: Draft?"), "Act 1  Draft");
  EXPECT_EQ(print_file_stem(". . ."), "Vorlandine");
  EXPECT_EQ(print_file_stem(""), "Vorlandine");
  // The cut at 100 leaves 99 x's and a space, which the trim then removes. Trimming before the cut
  // would leave a name that ends in a space.
  EXPECT_EQ(print_file_stem(std::string(99, 'x') + " " + std::string(200, 'y')), std::string(99, 'x'));
  EXPECT_EQ(print_file_stem(std::string(300, 'z')).size(), 100u);
}

TEST(ExportWrites, ReplaceAtomicallyAndRefuseAPathWithoutAName) {
  testing_support::TempDir t;
  const std::string target = t.sub("out.pdf");
  ASSERT_EQ(write_export(target, "first").error, "");
  auto second = write_export(target, "second");
  EXPECT_EQ(second.path, target);
  EXPECT_EQ(slurp(target), "second");
  // A bare name has no parent folder and a path ending in a slash has no file name; both are
  // refused with the same sentence.
  EXPECT_EQ(write_export("out.pdf", "x").error, "export path has no parent directory or file name");
  EXPECT_EQ(write_export(t.path + "/", "x").error, "export path has no parent directory or file name");
}

TEST(ExportPrints, EmptyTheFolderFirstAndKeepWhatCannotGo) {
  testing_support::TempDir t;
  const std::string folder = t.sub("cache/print");
  auto first = write_print_file(folder, "One", "%PDF-1");
  ASSERT_EQ(first.error, "");
  // A subfolder stands for what the emptying step leaves behind; it must not stop the second job
  // from being written.
  fs::create_directories(folder + "/kept");
  auto second = write_print_file(folder, "Act 1: Two?", "%PDF-2");
  ASSERT_EQ(second.error, "");
  EXPECT_EQ(second.path, folder + "/Act 1  Two.pdf");
  EXPECT_EQ(slurp(second.path), "%PDF-2");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // "One.pdf" is gone and the folder "kept" is still there beside the new file.
  EXPECT_EQ(names, (std::vector<std::string>{"Act 1  Two.pdf", "kept"}));
  t.write("file-not-folder", "x");
  EXPECT_NE(write_print_file(t.sub("file-not-folder"), "x", "y").error, "");
}

TEST(ExportPrints, APrintFolderThatIsALinkIsNeverEmptiedNorWrittenThrough) {
  testing_support::TempDir t;
  t.write("outside/keep.txt", "the writer's own file");
  // This has the very name the print job would use, so a write through the link would overwrite
  // it.
  t.write("outside/Script.pdf", "not ours either");
  fs::create_directories(t.sub("cache"));
  fs::create_directory_symlink(t.sub("outside"), t.sub("cache/print"));
  auto written = write_print_file(t.sub("cache/print"), "Script", "%PDF-1");
  EXPECT_EQ(written.path, "");
  EXPECT_EQ(written.error, "the print folder is a link or not a folder, which the program does not follow");
  EXPECT_EQ(slurp(t.sub("outside/keep.txt")), "the writer's own file");
  EXPECT_EQ(slurp(t.sub("outside/Script.pdf")), "not ours either");
  // A link inside the print folder is removed as a name, its target untouched.
  fs::remove(t.sub("cache/print"));
  // A real folder now takes the link's place, so the write is accepted and the emptying step meets
  // the link inside it.
  fs::create_directories(t.sub("cache/print"));
  fs::create_symlink(t.sub("outside/keep.txt"), t.sub("cache/print/old.pdf"));
  ASSERT_EQ(write_print_file(t.sub("cache/print"), "Script", "%PDF-2").error, "");
  EXPECT_EQ(slurp(t.sub("outside/keep.txt")), "the writer's own file");
  EXPECT_FALSE(fs::is_symlink(t.sub("cache/print/old.pdf")));
}

TEST(ExportWrites, Base64IsDecodedIntoTheFilePieceByPieceAndAFaultLeavesTheTargetAlone) {
  testing_support::TempDir t;
  std::string bytes;
  // The length leaves one byte over after groups of three, so the text ends in "==". The varied
  // bytes make a piece that is lost, repeated or out of place visible in the comparison.
  for (std::size_t i = 0; i < 3'000'001; ++i) bytes += static_cast<char>((i * 7919 + i / 3) & 0xff);
  const std::string text = encode_base64(bytes);
  EXPECT_EQ(check_export_base64(text), "");
  const std::string target = t.sub("Script.pdf");
  ASSERT_EQ(write_export_base64(target, text).error, "");
  EXPECT_EQ(slurp(target), bytes);
  ASSERT_EQ(write_print_file_base64(t.sub("cache/print"), "Script", text).error, "");
  EXPECT_EQ(slurp(t.sub("cache/print/Script.pdf")), bytes);

  struct Case {
    std::string text, fault;
  };
  // The offset counts from the start of the whole text, not of the piece being decoded. The second
  // case swaps one character about halfway through 4,000,004, so good pieces come before the
  // fault.
  const Case cases[] = {
      {text.substr(0, text.size() - 1), "Invalid input length: " + std::to_string(text.size() - 1)},
      {text.substr(0, 2'000'000) + "*" + text.substr(2'000'001), "Invalid symbol 42, offset 2000000."},
      {"QQ=A", "Invalid padding"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_export_base64(c.text), c.fault);
  // Written unchecked all the same, a fault met halfway leaves the old file whole.
  EXPECT_NE(write_export_base64(target, cases[1].text).error, "");
  EXPECT_EQ(slurp(target), bytes);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(t.path)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // The listing proves that the failed write left no temporary file behind; "cache" comes from the
  // print file written above.
  EXPECT_EQ(left, (std::vector<std::string>{"Script.pdf", "cache"}));
}

TEST(ExportSlots, OnlyTwoExportsAreHeldAtOnce) {
  auto one = ExportSlot::take(), two = ExportSlot::take();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(ExportSlot::take(), nullptr);
  // Dropping the last pointer runs the destructor, which gives the slot back; the next take
  // succeeds and the one after it is refused again.
  one.reset();
  auto three = ExportSlot::take();
  EXPECT_NE(three, nullptr);
  EXPECT_EQ(ExportSlot::take(), nullptr);
}

}  // namespace
}  // namespace vorlandine::exports
