/*
 * Drives save_export and print_export through a real dispatcher, with scripted answers for the
 * save dialog, the print window and the system's file handler. A test sets those answers, sends
 * JSON arguments through call, then checks the answer text together with the files written and the
 * calls recorded. The records and settings live in the fixture, so a test can change an outcome
 * between two calls, and each test starts with empty ones. The exports go to real files in a
 * temporary folder, so the bytes are read back from disk.
 */
#include "lib/commands_export.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "folder_access/test_support.hpp"
#include "lib/test_support.hpp"

namespace vorlandine::testing_support {
namespace {

// A file that is missing reads as an empty string, so comparing with expected bytes also proves
// that the file was written.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct ExportCommands : ::testing::Test {
  TempDir t;
  dialogs::ScriptedDialogs dialogs;
  std::vector<std::string> opened;
  std::optional<std::string> open_fails;
  // When false, local_app_data answers none, which print_export reports as "unknown path".
  bool has_local = true;
  std::vector<platform::PrintJob> printed;
  std::optional<platform::PrintOutcome> print_window;  // none: this desktop has no print window
  Runtime runtime{2, 2};
  CommandTable table;
  std::unique_ptr<Dispatcher> dispatcher;

  // The callbacks capture the fixture and read its fields at call time, so a test can change
  // has_local, open_fails or print_window after construction.
  ExportCommands() {
    add_export_commands(table, ExportHost{runtime, dialogs,
                                          [this]() -> std::optional<std::string> {
                                            if (!has_local) return std::nullopt;
                                            return t.sub("cache");
                                          },
                                          [this](const std::string& target) {
                                            opened.push_back(target);
                                            return open_fails;
                                          },
                                          {},
                                          [this](const platform::PrintJob& job) {
                                            printed.push_back(job);
                                            return platform::PrintAnswer{
                                                print_window.value_or(platform::PrintOutcome::unavailable), ""};
                                          }});
    dispatcher = std::make_unique<Dispatcher>(table, runtime);
  }
  // Members are destroyed in reverse order, the dispatcher and table before the runtime, so the
  // workers are joined while everything they use still exists.
  ~ExportCommands() override { runtime.join(); }

  Answer call(std::string_view name, const Json& args) {
    return vorlandine::testing::call(*dispatcher, name, args.dump());
  }
};

TEST_F(ExportCommands, SaveWhereTheWriterChoosesUnderTheKindsDialog) {
  const std::string target = t.sub("out/Play.docx");
  std::filesystem::create_directories(t.sub("out"));
  dialogs.answer(target);
  auto saved = call("save_export", {{"suggestedName", "../a/Salt: Road?.docx"}, {"base64", "UEsDBA=="}, {"kind", "docx"}});
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(Json::parse(saved.text), target);
  EXPECT_EQ(slurp(target), "PK\x03\x04");
  auto shown = dialogs.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Export .docx");
  // Only the text after the last slash is kept, so "../a/" goes. The ':' and '?' each turn into a
  // space: "Salt: Road" gets two spaces, and one is left before ".docx".
  EXPECT_EQ(shown[0].proposed_name, "Salt  Road .docx");
  EXPECT_EQ(shown[0].filters, (std::vector<dialogs::Filter>{{".docx", {"docx"}}}));

  dialogs.cancel();
  auto cancelled = call("save_export", {{"suggestedName", ""}, {"base64", "AAAA"}, {"kind", "pdf"}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "null");
  // An empty suggestion falls back to "Script" with the kind's extension.
  EXPECT_EQ(dialogs.shown()[1].proposed_name, "Script.pdf");

  dialogs.fail();
  auto failed = call("save_export", {{"suggestedName", "x.pdf"}, {"base64", "AAAA"}, {"kind", "pdf"}});
  EXPECT_EQ(failed.text, "the dialog could not be shown");
}

TEST_F(ExportCommands, RefuseAKindOrBytesBeforeAnyDialog) {
  struct Case {
    Json args;
    std::string error;
  };
  // Kinds are matched with their case, so "PDF" is refused although "pdf" is known. "AAA" fails on
  // its length, since padded base64 comes in groups of four characters.
  for (const auto& c : std::vector<Case>{
           {{{"suggestedName", "a"}, {"base64", "AAAA"}, {"kind", "PDF"}}, "cannot export a PDF file"},
           {{{"suggestedName", "a"}, {"base64", "AAAA"}, {"kind", "rtf"}}, "cannot export a rtf file"},
           {{{"suggestedName", "a"}, {"base64", "AAA"}, {"kind", "pdf"}}, "Invalid input length: 3"},
           // A long bad kind is quoted by its start only.
           {{{"suggestedName", "a"}, {"base64", "AAAA"}, {"kind", std::string(3'000'000, 'k')}},
            "cannot export a " + std::string(64, 'k') + "\xE2\x80\xA6 file"},
       }) {
    auto a = call("save_export", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, c.error);
  }
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ExportCommands, PrintOpensThePrintWindowOnTheWrittenFileAndNothingElse) {
  // Printed and cancelled both count as success, and both passes write the same file name.
  for (auto outcome : {platform::PrintOutcome::printed, platform::PrintOutcome::cancelled}) {
    print_window = outcome;
    auto a = call("print_export", {{"jobTitle", "Act 1: Draft?"}, {"base64", "JVBERi0="}});
    ASSERT_TRUE(a.ok) << a.text;
  }
  // The ':' becomes a space beside the one already there, and the trailing '?' leaves nothing
  // before ".pdf". The print window still gets the title as the page sent it.
  const std::string file = t.sub("cache/print") + "/Act 1  Draft.pdf";
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].pdf_path, file);
  EXPECT_EQ(printed[0].title, "Act 1: Draft?");
  EXPECT_EQ(slurp(file), "%PDF-");
  // A cancelled print is the writer's choice: no PDF app opens behind it.
  EXPECT_TRUE(opened.empty());
}

TEST_F(ExportCommands, WithNoPrintWindowAPdfAppPrintsAndWithNeitherTheWriterIsTold) {
  auto a = call("print_export", {{"jobTitle", "One"}, {"base64", "JVBERg=="}});
  ASSERT_TRUE(a.ok) << a.text;
  // The print window is asked first, so the job is recorded even though its answer is unavailable;
  // only then does the file go to the system handler.
  EXPECT_EQ(printed.size(), 1u);
  EXPECT_EQ(opened, (std::vector<std::string>{t.sub("cache/print") + "/One.pdf"}));
  open_fails = "The desktop could not open it (no app is set up to open it)";
  // The handler's own error text is dropped for the message that tells the writer what to do
  // instead.
  EXPECT_EQ(call("print_export", {{"jobTitle", "One"}, {"base64", "JVBERg=="}}).text, kNothingPrints);
}

TEST_F(ExportCommands, PrintThroughThePrintFolderAndTheSystemHandler) {
  auto first = call("print_export", {{"jobTitle", "One"}, {"base64", "JVBERg=="}});
  ASSERT_TRUE(first.ok) << first.text;
  auto second = call("print_export", {{"jobTitle", "Act 1: Draft?"}, {"base64", "JVBERi0="}});
  ASSERT_TRUE(second.ok) << second.text;
  const std::string folder = t.sub("cache/print");
  EXPECT_EQ(opened, (std::vector<std::string>{folder + "/One.pdf", folder + "/Act 1  Draft.pdf"}));
  // The second print removed the first one's file, so the print folder does not gather old
  // scripts.
  EXPECT_FALSE(std::filesystem::exists(folder + "/One.pdf"));
  EXPECT_EQ(slurp(folder + "/Act 1  Draft.pdf"), "%PDF-");

  open_fails = "The desktop could not open it (it isn't there)";
  EXPECT_EQ(call("print_export", {{"jobTitle", "x"}, {"base64", "AAAA"}}).text, kNothingPrints);
  EXPECT_EQ(call("print_export", {{"jobTitle", "x"}, {"base64", "A"}}).text, "Invalid input length: 1");
  has_local = false;
  EXPECT_EQ(call("print_export", {{"jobTitle", "x"}, {"base64", "AAAA"}}).text, "unknown path");
}

}  // namespace
}  // namespace vorlandine::testing_support
