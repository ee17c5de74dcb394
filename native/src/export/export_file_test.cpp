#include "export/export_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "folder_access/test_support.hpp"

namespace vorlandine::exports {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ExportKinds, AreMatchedExactly) {
  EXPECT_EQ(export_kind("pdf")->title, "Export PDF");
  EXPECT_EQ(export_kind("docx")->filter_name, ".docx");
  EXPECT_EQ(export_kind("odt")->default_name, "Script.odt");
  EXPECT_FALSE(export_kind("PDF"));
  EXPECT_FALSE(export_kind("rtf"));
  EXPECT_EQ(unknown_kind_text("PDF"), "cannot export a PDF file");
}

TEST(ExportBytes, DecodeStrictlyUnderTheLimit) {
  EXPECT_EQ(decode_export_bytes("AAEC").bytes, std::string("\0\1\2", 3));
  EXPECT_EQ(decode_export_bytes("AAE").error, "Invalid input length: 3");
  EXPECT_EQ(decode_export_bytes("AA=C").error, "Invalid padding");
  EXPECT_EQ(decode_export_bytes("AA*C").error, "Invalid symbol 42, offset 2.");
}

TEST(ExportBytes, TakeExactly256MiBAndRefuseOneCharacterMoreUnread) {
  std::string text;
  text.reserve(kMaxExportBase64 + 1);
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
  EXPECT_EQ(write_export("out.pdf", "x").error, "export path has no parent directory or file name");
  EXPECT_EQ(write_export(t.path + "/", "x").error, "export path has no parent directory or file name");
}

TEST(ExportPrints, EmptyTheFolderFirstAndKeepWhatCannotGo) {
  testing_support::TempDir t;
  const std::string folder = t.sub("cache/print");
  auto first = write_print_file(folder, "One", "%PDF-1");
  ASSERT_EQ(first.error, "");
  fs::create_directories(folder + "/kept");
  auto second = write_print_file(folder, "Act 1: Two?", "%PDF-2");
  ASSERT_EQ(second.error, "");
  EXPECT_EQ(second.path, folder + "/Act 1  Two.pdf");
  EXPECT_EQ(slurp(second.path), "%PDF-2");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Act 1  Two.pdf", "kept"}));
  t.write("file-not-folder", "x");
  EXPECT_NE(write_print_file(t.sub("file-not-folder"), "x", "y").error, "");
}

}  // namespace
}  // namespace vorlandine::exports
