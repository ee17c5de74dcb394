// The program's web view as the page meets it: a page with a preloaded module and the module
// script that imports it, on the page's own scheme.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>

#include "../../tests/desktop_harness.hpp"
#include "../../tests/page_in_window.hpp"
#include "base/app_config.hpp"
#include "platform/webview.hpp"

namespace vorlandine::testing_desktop {
namespace {

TEST(PageWebView, AsksForEachOfThePagesFilesOnce) {
  Xvfb x;
  fs::path home = make_temp_dir("webview-once");
  setenv("DISPLAY", x.display().c_str(), 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  const std::map<std::string, platform::PageResponse> files = {
      {"/index.html",
       {200, "text/html",
        "<!doctype html><head><script type=module src=/main.js></script>"
        "<link rel=modulepreload href=/dep.js><link rel=stylesheet href=/look.css></head><body></body>",
        std::nullopt}},
      {"/main.js", {200, "text/javascript", "import { word } from './dep.js'; document.body.dataset.word = word;", std::nullopt}},
      {"/dep.js", {200, "text/javascript", "export const word = 'here';", std::nullopt}},
      {"/look.css", {200, "text/css", "body { margin: 0 }", std::nullopt}},
  };
  std::map<std::string, int> asked;
  platform::WebViewSetup setup = view_setup_in(home);
  setup.serve_page = [&](std::string_view path) {
    ++asked[std::string(path)];
    auto f = files.find(std::string(path));
    return f == files.end() ? platform::PageResponse{404, "text/plain", "", std::nullopt} : f->second;
  };
  setup.channel.handler_name = "probe";
  PageInWindow page(setup);
  ASSERT_TRUE(page);
  auto run = [&](const std::string& body) { return page.run(body); };
  json word;
  for (int i = 0; i < 600 && (word = run("return document.body?.dataset.word ?? null;")) != "here"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(word, "here") << page.failed();
  // Settled: a late second ask would come with the load's end.
  run("if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r)); return 1;");
  for (const auto& [path, file] : files) EXPECT_EQ(asked[path], 1) << path;
  std::error_code ec;
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace vorlandine::testing_desktop
