#pragma once
// The program's web view in a window of its own, on the page's scheme, and a script run in its
// page until it answers: for tests that meet the view as the page does.
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "desktop_harness.hpp"
#include "platform/fence_messages.hpp"
#include "platform/webview.hpp"

namespace vorlandine::testing_desktop {

// A view's folders under `home`, with the fence the build put beside the tests.
inline platform::WebViewSetup view_setup_in(const fs::path& home) {
  platform::WebViewSetup setup;
  setup.data_dir = (home / "data").string();
  setup.cache_dir = (home / "cache").string();
  setup.extension_dir = (fs::read_symlink("/proc/self/exe").parent_path() / kFenceExtensionDir).string();
  return setup;
}

class PageInWindow {
 public:
  explicit PageInWindow(platform::WebViewSetup setup) {
    setup.on_fence_failed = [this](std::string e) { failed_ = std::move(e); };
    view_ = platform::WebView::create(std::move(setup));
    if (!view_) return;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), view_->widget());
    gtk_widget_show_all(window_);
    view_->load("vorlandine://localhost/index.html");
  }
  ~PageInWindow() {
    if (window_) gtk_widget_destroy(window_);
  }
  PageInWindow(const PageInWindow&) = delete;
  PageInWindow& operator=(const PageInWindow&) = delete;

  explicit operator bool() const { return view_ != nullptr; }
  GtkWidget* window() const { return window_; }
  // What the fence said when it failed; empty while it holds.
  const std::string& failed() const { return failed_; }

  // The answer of `body`, run as an async function in the page; throws when none comes.
  json run(const std::string& body) {
    std::optional<std::pair<bool, std::string>> result;
    view_->run_async_script(body, [&](bool ok, std::string answer) { result = {ok, std::move(answer)}; });
    auto end = Clock::now() + std::chrono::seconds(60);
    while (!result && Clock::now() < end && failed_.empty()) g_main_context_iteration(nullptr, TRUE);
    if (!result) throw std::runtime_error("no answer; fence: " + failed_);
    if (!result->first) throw std::runtime_error(result->second);
    return json::parse(result->second);
  }

 private:
  std::unique_ptr<platform::WebView> view_;
  GtkWidget* window_ = nullptr;
  std::string failed_;
};

}  // namespace vorlandine::testing_desktop
