/*
 * Runs the cloud folder rules against a temporary tree laid out like the services' own folders.
 * The Cloud fixture points HOME into that tree and clears the other variables the code reads, so
 * folders on the machine running the tests cannot leak in. Lists are compared whole, so detection
 * order is tested as well as content. The guarded-location cases are plain strings and need no
 * fixture.
 */
#include "cloud/cloud_folders.hpp"

#include <gtest/gtest.h>

#include "folder_access/test_support.hpp"

namespace vorlandine::cloud {
namespace {

using testing_support::EnvGuard;
using testing_support::TempDir;
using Ids = std::vector<std::string>;

// Passed where the outcome must not depend on the iCloud test.
const auto no_icloud = [](const std::string&) { return false; };

struct Cloud : ::testing::Test {
  TempDir t;
  EnvGuard env;
  std::string home;
  Cloud() {
    home = t.mkdir("home/writer");
    env.set("HOME", home);
    for (const char* v : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial", "USERPROFILE", "APPDATA", "LOCALAPPDATA"})
      env.unset(v);
  }
};

TEST_F(Cloud, RootsComeFromTheEnvironmentInOrder) {
  const std::string onedrive = t.mkdir("OneDrive");
  t.mkdir("profile/iCloudDrive");
  t.mkdir("profile/My Drive");
  const std::string box1 = t.mkdir("Dropbox (Personal)");
  const std::string box2 = t.mkdir("Dropbox (Work)");
  // The "odd" member has no path and must be passed over without losing the other two.
  t.write("roaming/Dropbox/info.json",
          R"({"personal":{"path":")" + box1 + R"("},"business":{"path":")" + box2 + R"("},"odd":{"host":1}})");
  // An array at the top level names no account, so LOCALAPPDATA adds nothing even though "/"
  // exists.
  t.write("local/Dropbox/info.json", R"([{"path":"/"}])");
  env.set("OneDrive", onedrive);
  env.set("OneDriveConsumer", onedrive + "/.");  // the same folder: added once
  env.set("OneDriveCommercial", t.sub("no such folder"));
  env.set("USERPROFILE", t.sub("profile"));
  env.set("APPDATA", t.sub("roaming"));
  env.set("LOCALAPPDATA", t.sub("local"));
  const std::vector<CloudRoot> expected = {
      {"onedrive", onedrive},
      {"icloud", t.sub("profile/iCloudDrive")},
      {"google-drive", t.sub("profile/My Drive")},
      {"dropbox", box2},  // members in name order: business, personal
      {"dropbox", box1},
  };
  EXPECT_EQ(windows_cloud_roots(), expected);
  // Nothing is kept between calls.
  env.unset("OneDrive");
  env.unset("OneDriveConsumer");
  // OneDriveCommercial is still set but names no folder, so iCloud now comes first.
  EXPECT_EQ(windows_cloud_roots().front().provider, "icloud");
}

TEST_F(Cloud, DropboxInfoFilesThatNameNoFolder) {
  // In turn: not an object, broken JSON, a path that is not a string, an account that is not an
  // object, and an empty file.
  const char* files[] = {"[]", "{", R"({"personal":{"path":5}})", R"({"personal":"x"})", ""};
  for (const char* body : files) {
    t.write("info.json", body);
    EXPECT_TRUE(dropbox_folders(t.sub("info.json")).empty()) << body;
  }
  EXPECT_TRUE(dropbox_folders(t.sub("missing.json")).empty());
}

TEST_F(Cloud, ProvidersOfFoldersLaidOutLikeEachService) {
  t.mkdir("home/writer/Library/CloudStorage/OneDrive-Personal/Plays");
  t.mkdir("home/writer/Library/CloudStorage/GoogleDrive-writer@example.org/My Drive/Plays");
  t.mkdir("home/writer/Library/CloudStorage/Box-Box/Plays");
  t.mkdir("home/writer/Library/Mobile Documents/com~apple~CloudDocs/Plays");
  t.mkdir("home/writer/Dropbox/Plays");
  // This Dropbox folder lies straight in home, so only info.json ties it to the service.
  t.write("home/writer/.dropbox/info.json", R"({"personal":{"path":")" + home + R"(/Dropbox"}})");
  t.mkdir("home/writer/Sync/Theatre/Plays");
  t.mkdir("home/writer/Sync/.stfolder");
  // Lies outside home, so it is found only through roots.
  const std::string onedrive = t.mkdir("OneDrive");
  t.mkdir("OneDrive/Work/Plays");
  // The marker is a plain file here and a folder under Sync; either counts, because only its
  // existence is tested.
  t.write("OneDrive/.stfolder", "");
  std::vector<CloudRoot> roots = {{"onedrive", onedrive}};
  struct Case {
    std::string rel;
    Ids ids;
  };
  const Case cases[] = {
      {"home/writer/Library/CloudStorage/OneDrive-Personal/Plays", {"onedrive"}},
      {"home/writer/Library/CloudStorage/GoogleDrive-writer@example.org/My Drive/Plays", {"google-drive"}},
      {"home/writer/Library/CloudStorage/Box-Box/Plays", {"box"}},
      {"home/writer/Library/Mobile Documents/com~apple~CloudDocs/Plays", {"icloud"}},
      {"home/writer/Dropbox/Plays", {"dropbox"}},
      {"home/writer/Sync/Theatre/Plays", {"syncthing"}},
      {"OneDrive/Work/Plays", {"onedrive", "syncthing"}},
      {"home/writer", {}},
  };
  // home/writer itself expects an empty list: the marker search goes upward only, so services in
  // folders below it do not count.
  for (const auto& c : cases) EXPECT_EQ(cloud_providers_for(t.sub(c.rel), home, roots, no_icloud), c.ids) << c.rel;
}

TEST_F(Cloud, HomeRulesNeedAHomeAndTheIcloudTestDefersToCloudStorage) {
  const std::string inside = t.mkdir("home/writer/Library/CloudStorage/Dropbox/Plays");
  t.write("home/writer/.dropbox/info.json", R"({"p":{"path":")" + home + R"(/Library/CloudStorage/Dropbox"}})");
  const auto yes = [](const std::string&) { return true; };
  // CloudStorage and info.json both say dropbox, which is listed once. As CloudStorage has placed
  // the folder, the iCloud test that would say yes is not asked.
  EXPECT_EQ(cloud_providers_for(inside, home, {}, yes), (Ids{"dropbox"}));
  // Without a home the CloudStorage and info.json rules are off, so the same folder falls to the
  // iCloud test.
  EXPECT_EQ(cloud_providers_for(inside, "", {}, yes), (Ids{"icloud"}));
  EXPECT_EQ(cloud_providers_for(inside, "", {}, no_icloud), (Ids{}));
  // A path that does not exist is judged as given.
  EXPECT_EQ(cloud_providers_for(home + "/Library/Mobile Documents/gone", home, {}, no_icloud), (Ids{"icloud"}));
}

TEST_F(Cloud, HomeFolderDropsTheSandboxContainer) {
  // The folder need not exist, since home_folder only cuts text.
  env.set("HOME", "/Users/w/Library/Containers/some.app/Data");
  EXPECT_EQ(home_folder(), "/Users/w");
  env.set("HOME", "/home/w");
  EXPECT_EQ(home_folder(), "/home/w");
  env.unset("HOME");
  EXPECT_EQ(home_folder(), "");
}

TEST(CloudGuarded, LocationsTheUpwardScanMustNotEnter) {
  const std::string h = "/home/writer";
  struct Case {
    std::string path;
    std::string home;
    bool guarded;
  };
  // Cases with an empty home test the depth and /Volumes rules alone. With h, one more component
  // or the case of one letter decides: Documents is guarded, Documents/Plays and documents are
  // not.
  const Case cases[] = {
      {"", "", true},
      {"/", "", true},
      {"/home", "", true},
      {"/Volumes/Stick", "", true},
      {"/Volumes/Stick/Plays", "", false},
      {"/srv/plays", "", false},
      {"/home", h, true},
      {h, h, true},
      {h + "/Documents", h, true},
      {h + "/Desktop", h, true},
      {h + "/Downloads", h, true},
      {h + "/Library", h, true},
      {h + "/Library/CloudStorage", h, true},
      {h + "/Library/CloudStorage/OneDrive-Personal", h, true},
      {h + "/Library/CloudStorage/OneDrive-Personal/Plays", h, false},
      {h + "/Library/Mobile Documents/com~apple~CloudDocs/Documents", h, true},
      {h + "/Library/Mobile Documents/com~apple~CloudDocs/Plays", h, false},
      {h + "/Documents/Plays", h, false},
      {h + "/documents", h, false},
      {"/home/other/Documents", h, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_guarded_location(c.path, c.home), c.guarded) << c.path << " home=" << c.home;
}

}  // namespace
}  // namespace vorlandine::cloud
