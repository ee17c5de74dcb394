#include "lib/setup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace vorlandine {
namespace {

TEST(Setup, NeedsAWindowLabelledMain) {
  AppConfig config = app_config();
  ASSERT_NE(find_main_window(config), nullptr);
  config.windows[0].label = "Main";  // labels compare exactly
  EXPECT_EQ(find_main_window(config), nullptr);
  // Fails before anything is made: no window, no state.
  auto data = std::filesystem::temp_directory_path() / ("vorl-setup-" + std::to_string(::getpid()));
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_EQ(setup_app(config, {"/plays/a.fountain"}), "the configuration has no window labelled \"main\"");
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace vorlandine
