/*
 * Runs the opener with a recording launcher in place of the desktop, so nothing is really opened,
 * and checks both the URI handed over and the sentence returned. One last test calls the GIO
 * launcher itself with a missing file.
 */
#include "platform/opener.hpp"

#include "lib/test_support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorlandine::platform {
namespace {

// The launcher reads answer at each call, so a test can change it between calls; a negative value
// makes it throw. The launcher is global and captures this fixture, so TearDown must put the
// previous one back.
struct Opener : ::testing::Test {
  std::vector<std::string> launched;
  int answer = 0;
  Launcher previous;
  void SetUp() override {
    previous = set_launcher([this](const std::string& uri) {
      launched.push_back(uri);
      if (answer < 0) throw std::runtime_error("launcher died");
      return answer;
    });
  }
  void TearDown() override { set_launcher(previous); }
};

TEST_F(Opener, PathsBecomeFileAddressesAndAddressesPassAsTheyAre) {
  vorlandine::testing::TempDir dir;
  auto folder = dir.path() / "Plays & Acts";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(open_with_system(folder.string()), std::nullopt);
  EXPECT_EQ(open_with_system("https://example.invalid/notes?v=1.0.4"), std::nullopt);
  // The list is filled on the opener's thread, but that thread is joined before open_with_system
  // returns, so reading it here needs no lock.
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], "file://" + dir.path().string() + "/Plays%20&%20Acts");
  EXPECT_EQ(launched[1], "https://example.invalid/notes?v=1.0.4");
}

TEST_F(Opener, FailuresAnswerTheShellWords) {
  struct Case {
    std::string target;
    int launcher_answer;
    std::optional<std::string> error;
    bool reaches_launcher;
  };
  // The first three cases set the launcher to succeed, so their error can only come from the
  // checks made before it.
  const Case cases[] = {
      {"/nonexistent/x", 0, "The desktop could not open it (it isn't there)", false},
      {"relative/x", 0, "The desktop could not open it (it isn't there)", false},
      {"; rm -rf ~", 0, "The desktop could not open it (it isn't there)", false},
      {"https://example.invalid/", 31, "The desktop could not open it (no app is set up to open it)", true},
      {"https://example.invalid/", -1, "opening it stopped short", true},
  };
  for (const auto& c : cases) {
    launched.clear();
    answer = c.launcher_answer;
    EXPECT_EQ(open_with_system(c.target), c.error) << c.target;
    EXPECT_EQ(launched.size(), c.reaches_launcher ? 1u : 0u) << c.target;
  }
}

TEST(OpenerGio, AMissingFileIsNotFound) {
  EXPECT_EQ(launch_with_gio("file:///nonexistent/vorlandine/x.fountain"), 2);
}

}  // namespace
}  // namespace vorlandine::platform
