#include <gtest/gtest.h>

#include <filesystem>

#include "lib/commands_export.hpp"
#include "lib/folder_host_fixture.hpp"

namespace vorlandine::testing_support {
namespace {

struct ExportStartFolder : HostFixture {};

TEST_F(ExportStartFolder, BesideTheScriptInTheOpenPlayElseDocuments) {
  const std::string docs = t.mkdir("home/Documents");
  host->documents = [docs] { return std::optional<std::string>(docs); };
  // Before a Plays folder is open, only Documents.
  EXPECT_EQ(export_start_folder(*host, "Salt Road/Salt Road.pdf"), docs);

  // The open folder is the play's own: names are the play's paths.
  const std::string root = t.mkdir("Salt Road");
  t.mkdir("Salt Road/Drafts");
  t.mkdir("outside");
  std::filesystem::create_directory_symlink(t.sub("outside"), root + "/Linked");
  open(root);
  const std::string canon = std::filesystem::canonical(root).string();
  struct Case {
    std::string suggested;
    std::string start;
  } cases[] = {
      {"Salt Road.pdf", canon},                   // beside the play's file
      {"Drafts/Salt Road.pdf", canon + "/Drafts"},  // beside a script in a folder of the play
      {"/Salt Road.pdf", canon},
      {"../outside/x.pdf", canon},                // never out of the play
      {"Linked/x.pdf", canon},                    // nor through a link
      {"Gone/x.pdf", canon},                      // a folder that is not there
      {"", canon},
  };
  for (const auto& c : cases) EXPECT_EQ(export_start_folder(*host, c.suggested), c.start) << c.suggested;
}

}  // namespace
}  // namespace vorlandine::testing_support
