/*
 * Runs the user format commands (save, list, trash, import, export, open folder) through the
 * fixture and checks both their answers and what they leave on disk. ok gives a command's JSON
 * answer and err its error text, so a plain success reads as null. The fixture's fakes record
 * trashed paths, shown dialogs and opened folders across a whole test, so later checks depend on
 * the calls made before them. The last test calls the name sanitizer directly, without a command.
 */
#include <gtest/gtest.h>

#include "base/text.hpp"
#include <unistd.h>

#include "formats/user_formats.hpp"
#include "lib/stores_fixture.hpp"

namespace vorlandine::testing_support {
namespace {

using Formats = StoresFixture;

TEST_F(Formats, SavesListsAndTrashesByBareName) {
  EXPECT_EQ(ok("list_user_formats"), Json::array());
  EXPECT_TRUE(std::filesystem::is_directory(app_data() + "/formats"));
  // A second save under the same name replaces the first, so the file and the list below hold only
  // the later content.
  EXPECT_EQ(ok("save_user_format", {{"fileName", "x.json"}, {"content", "{}"}}), Json());
  EXPECT_EQ(ok("save_user_format", {{"fileName", "x.json"}, {"content", "{\"a\":1}"}}), Json());
  EXPECT_EQ(read_file(app_data() + "/formats/x.json"), "{\"a\":1}");
  EXPECT_EQ(ok("list_user_formats"), Json::parse(R"([{"fileName":"x.json","content":"{\"a\":1}"}])"));

  EXPECT_EQ(ok("trash_user_format", {{"fileName", "x.json"}}), Json());
  EXPECT_EQ(trash.trashed, std::vector<std::string>{app_data() + "/formats/x.json"});
  // The missing file still answers null but never reaches the trash, so the recorded count stays
  // at one.
  EXPECT_EQ(ok("trash_user_format", {{"fileName", "x.json"}}), Json());  // gone already
  EXPECT_EQ(trash.trashed.size(), 1u);
}

TEST_F(Formats, RefusesNamesThatAreNotOneBareJsonName) {
  // The explicit length of 7 keeps the null inside the last name; without it the string would stop
  // at "a". The long name is 251 letters plus ".json", 256 bytes in all.
  for (const std::string n : std::vector<std::string>{".json", "a.json.txt", ".hidden.json", "dir/a.json", "a\\b.json", "C:a.json",
                              "../x.json", std::string(251, 'a') + ".json", std::string("a\0.json", 7)}) {
    SCOPED_TRACE(n);
    // A long name is quoted by its start only.
    const std::string words = Json(text::prefix_for_error(n)).dump() + " is not a format file name";
    // Dumping the name as JSON adds the quotes and escapes backslashes and the null, so the
    // expected words match for every name here.
    EXPECT_EQ(err("save_user_format", {{"fileName", n}, {"content", "{}"}}), words);
    EXPECT_EQ(err("trash_user_format", {{"fileName", n}}), words);
  }
  // 250 letters plus ".json" make 255 bytes, the longest name accepted; one more letter is refused
  // above.
  EXPECT_EQ(ok("save_user_format", {{"fileName", std::string(250, 'a') + ".json"}, {"content", "{}"}}), Json());
  EXPECT_EQ(err("save_user_format", {{"fileName", "a.json"}, {"content", "[]"}}), "a format file is a JSON object");
  // Content that is not JSON is quoted by the reader's words, cut short.
  EXPECT_LT(err("save_user_format", {{"fileName", "a.json"}, {"content", "\"" + std::string(3'000'000, 'c')}}).size(), 300u);
  EXPECT_LT(err("trash_user_format", {{"fileName", std::string(3'000'000, 't')}}).size(), 300u);
  EXPECT_EQ(err("save_user_format", {{"fileName", "a.json"}, {"content", "null"}}), "a format file is a JSON object");
  EXPECT_EQ(err("save_user_format", {{"fileName", "a.json"}, {"content", "{"}}).rfind("not valid JSON: ", 0), 0u);
  // Every refused save of a.json must fail before anything is written under that name.
  EXPECT_FALSE(std::filesystem::exists(app_data() + "/formats/a.json"));
  // With no app data folder a save is an error, while a list is merely empty. This comes last
  // because it changes the host for the rest of the test.
  host.app_data = [] { return std::optional<std::string>(); };
  EXPECT_EQ(err("save_user_format", {{"fileName", "a.json"}, {"content", "{}"}}), "the app has no formats folder");
  EXPECT_EQ(ok("list_user_formats"), Json::array());
}

TEST_F(Formats, ListsOnlyReadableJsonFilesInByteOrder) {
  // Byte order puts "B" (0x42) before "a" (0x61), and "b.json" before "ba.json" because "." (0x2e)
  // sorts below "a". The extension match is case-sensitive, so x.JSON is left out.
  for (const std::string n : std::vector<std::string>{"b.json", "ba.json", "B.json", "a.json", "notes.txt", "x.JSON"})
    t.write("data/org.kestry.vorlandine/formats/" + n, "{}");
  // A directory, broken UTF-8, a file one byte over the limit and a symbolic link are each skipped
  // without failing the list.
  t.mkdir("data/org.kestry.vorlandine/formats/y.json");
  t.write("data/org.kestry.vorlandine/formats/z.json", "\xff");
  t.write("data/org.kestry.vorlandine/formats/huge.json", std::string(formats::kMaxFormatBytes + 1, ' '));
  t.write("elsewhere.json", "{\"secret\":1}");
  ASSERT_EQ(::symlink(t.sub("elsewhere.json").c_str(), (app_data() + "/formats/link.json").c_str()), 0);
  std::vector<std::string> names;
  for (auto& f : ok("list_user_formats")) names.push_back(f["fileName"]);
  EXPECT_EQ(names, (std::vector<std::string>{"B.json", "a.json", "b.json", "ba.json"}));
}

TEST_F(Formats, ImportsAChosenFileUpToOneMebibyte) {
  // The limit is inclusive. Content of nothing but spaces is no JSON object, yet it imports, so
  // the size is what import checks here.
  const std::string exact = t.write("in/exact.json", std::string(formats::kMaxFormatBytes, ' '));
  const std::string over = t.write("in/over.json", std::string(formats::kMaxFormatBytes + 1, ' '));
  dialogs.answer(exact);
  Json got = ok("import_format_file");
  EXPECT_EQ(got["fileName"], "exact.json");
  EXPECT_EQ(got["content"].get<std::string>().size(), formats::kMaxFormatBytes);
  dialogs.answer(over);
  EXPECT_EQ(err("import_format_file"), "that file is too large to be a format");
  // Cancelling is an ordinary null answer, unlike a dialog that fails to show.
  dialogs.cancel();
  EXPECT_EQ(ok("import_format_file"), Json());
  dialogs.answer(t.sub("in/missing.json"));
  EXPECT_EQ(err("import_format_file"), "No such file or directory");
  dialogs.fail();
  EXPECT_EQ(err("import_format_file"), "the dialog could not be shown");
  auto shown = dialogs.shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].kind, dialogs::Kind::OpenFile);
  EXPECT_EQ(shown[0].title, "Import a Format");
  EXPECT_EQ(shown[0].filters, (std::vector<dialogs::Filter>{{"Format file", {"json"}}}));
}

TEST_F(Formats, ExportsOnlyAnObjectThroughTheSaveDialog) {
  EXPECT_EQ(err("export_format_file", {{"suggestedName", "Mine.json"}, {"content", "[1]"}}),
            "a format file is a JSON object");
  // The content is checked before the dialog opens, so a bad export never asks for a place to
  // save.
  EXPECT_TRUE(dialogs.shown().empty());
  const std::string target = t.sub("out.json");
  dialogs.answer(target);
  // The answer is the path chosen in the dialog, not the suggested name.
  EXPECT_EQ(ok("export_format_file", {{"suggestedName", "Mine.json"}, {"content", "{}"}}), target);
  EXPECT_EQ(read_file(target), "{}");
  EXPECT_EQ(dialogs.shown()[0].proposed_name, "Mine.json");
  EXPECT_EQ(dialogs.shown()[0].title, "Export Format");
  dialogs.cancel();
  EXPECT_EQ(ok("export_format_file", {{"suggestedName", "Mine.json"}, {"content", "{}"}}), Json());
}

TEST_F(Formats, OpensTheFolderMakingItFirst) {
  EXPECT_EQ(ok("open_formats_folder"), Json());
  EXPECT_TRUE(std::filesystem::is_directory(app_data() + "/formats"));
  EXPECT_EQ(opened, std::vector<std::string>{app_data() + "/formats"});
}

TEST(FormatNames, SanitizedForATitle) {
  // Each refused character becomes one space, with no merging or trimming: ">:" gives two spaces
  // and the final control byte leaves one at the end.
  EXPECT_EQ(formats::sanitize_file_name("a<b>:c\x07", 100), "a b  c ");
  // The bytes c2 85 are a single control character, U+0085, so they give one space and "|" gives
  // the second. The accented letter is kept.
  EXPECT_EQ(formats::sanitize_file_name("Sc\xc3\xa8ne\xc2\x85|x", 100), "Sc\xc3\xa8ne  x");
  // The limit counts characters, not bytes: three two-byte letters cut to 2 leave four bytes.
  EXPECT_EQ(formats::sanitize_file_name("\xc3\xa8\xc3\xa8\xc3\xa8", 2), "\xc3\xa8\xc3\xa8");
}

}  // namespace
}  // namespace vorlandine::testing_support
