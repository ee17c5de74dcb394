/*
 * Builds folder and save requests from tables of cases and compares their fields; no dialog is
 * shown.
 */
#include "platform/dialogs.hpp"

#include <gtest/gtest.h>

#include "folder_access/test_support.hpp"

namespace vorlandine::dialogs {
namespace {

TEST(Dialogs, FolderDialogStartsOnlyAtAnExistingFolder) {
  testing_support::TempDir t;
  const std::string file = t.write("a.txt", "x");
  struct Case {
    std::optional<std::string> start;
    std::optional<std::string> applied;
  };
  // The start survives only for a path that is an existing folder. A file, a missing path and no
  // path each leave it empty, and the request is still built.
  const Case cases[] = {{t.path, t.path}, {file, std::nullopt}, {t.sub("missing"), std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    Request r = pick_folder_request(c.start, std::string("That folder is a play."));
    EXPECT_EQ(r.kind, Kind::PickFolder);
    EXPECT_EQ(r.start, c.applied);
    EXPECT_EQ(r.title, "That folder is a play.");
    EXPECT_TRUE(r.filters.empty());
    EXPECT_FALSE(r.proposed_name);
  }
  EXPECT_FALSE(pick_folder_request(std::nullopt, std::nullopt).title);
}

TEST(Dialogs, SaveDialogProposesTheLastName) {
  struct Case {
    std::string suggested;
    std::string proposed;
  };
  // Both kinds of slash separate names, so a\b\c.pdf gives c.pdf. With nothing after the last
  // slash, or no text at all, the fallback Script.pdf is proposed.
  const Case cases[] = {{"Plays/Hamlet/Hamlet.pdf", "Hamlet.pdf"}, {"a\\b\\c.pdf", "c.pdf"}, {"", "Script.pdf"}, {"dir/", "Script.pdf"}};
  for (const auto& c : cases) {
    Request r = save_request("Export PDF", c.suggested, "Script.pdf", "PDF", "pdf");
    EXPECT_EQ(r.kind, Kind::SaveFile);
    EXPECT_EQ(r.proposed_name, c.proposed) << c.suggested;
    EXPECT_EQ(r.filters, (std::vector<Filter>{{"PDF", {"pdf"}}}));
    EXPECT_FALSE(r.start);
  }
}

}  // namespace
}  // namespace vorlandine::dialogs
