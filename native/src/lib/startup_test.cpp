#include "lib/startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorlandine {
namespace {

TEST(Startup, OutsideWebViewVariables) {
  struct Case {
    const char* name;
    bool removed;
  };
  for (const Case& c : {Case{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", true}, Case{"webview2_user_data_folder", true},
                        Case{"WEBVIEW2_", true}, Case{"WebView2_Additional", true}, Case{"WEBVIEW2", false},
                        Case{"WEBVIEW2X", false}, Case{"XWEBVIEW2_", false},
                        Case{"WEBKIT_INSPECTOR_SERVER", true}, Case{"WEBKIT_INSPECTOR_HTTP_SERVER", true},
                        Case{"WEBKIT_DISABLE_COMPOSITING_MODE", false}, Case{"PATH", false}}) {
    EXPECT_EQ(is_outside_webview_variable(c.name), c.removed) << c.name;
  }
}

TEST(Startup, CleaningRemovesThemFromThisProcess) {
  setenv("webview2_test_x", "1", 1);
  setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
  setenv("XWEBVIEW2_KEEP", "1", 1);
  auto removed = clean_environment();
  EXPECT_EQ(std::getenv("webview2_test_x"), nullptr);
  EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_NE(std::getenv("XWEBVIEW2_KEEP"), nullptr);
  EXPECT_NE(std::find(removed.begin(), removed.end(), "webview2_test_x"), removed.end());
  unsetenv("XWEBVIEW2_KEEP");
}

}  // namespace
}  // namespace vorlandine
