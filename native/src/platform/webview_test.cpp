// The program's web view as the page meets it: a page with a preloaded module and the module
// script that imports it, on the page's own scheme.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>

#include "../../tests/desktop_harness.hpp"
#include "base/app_config.hpp"
#include "platform/fence_messages.hpp"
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
  platform::WebViewSetup setup;
  setup.data_dir = (home / "data").string();
  setup.cache_dir = (home / "cache").string();
  setup.extension_dir = (fs::read_symlink("/proc/self/exe").parent_path() / kFenceExtensionDir).string();
  setup.serve_page = [&](std::string_view path) {
    ++asked[std::string(path)];
    auto f = files.find(std::string(path));
    return f == files.end() ? platform::PageResponse{404, "text/plain", "", std::nullopt} : f->second;
  };
  setup.channel.handler_name = "probe";
  std::string failed;
  setup.on_fence_failed = [&](std::string e) { failed = e; };
  auto view = platform::WebView::create(setup);
  ASSERT_TRUE(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view->widget());
  gtk_widget_show_all(window);
  view->load("vorlandine://localhost/index.html");

  auto run = [&](const std::string& body) {
    std::optional<std::pair<bool, std::string>> result;
    view->run_async_script(body, [&](bool ok, std::string json) { result = {ok, json}; });
    auto end = Clock::now() + std::chrono::seconds(60);
    while (!result && Clock::now() < end && failed.empty()) g_main_context_iteration(nullptr, TRUE);
    if (!result) throw std::runtime_error("no answer; fence: " + failed);
    if (!result->first) throw std::runtime_error(result->second);
    return json::parse(result->second);
  };
  json word;
  for (int i = 0; i < 600 && (word = run("return document.body?.dataset.word ?? null;")) != "here"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(word, "here") << failed;
  // Settled: a late second ask would come with the load's end.
  run("if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r)); return 1;");
  for (const auto& [path, file] : files) EXPECT_EQ(asked[path], 1) << path;
  gtk_widget_destroy(window);
  std::error_code ec;
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace vorlandine::testing_desktop
