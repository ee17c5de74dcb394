#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app_config.hpp"
#include "lib/embedded_assets.hpp"
#include "window_color/window_color.hpp"

typedef struct _GtkWidget GtkWidget;

namespace vorlandine::platform {

struct WebViewSetup {
  std::string data_dir;       // the page's storage, kept between launches
  std::string cache_dir;
  std::string extension_dir;  // holds the fence module and nothing else
  window_color::Rgba background{};
  AssetSet assets;
  CspPolicy csp;
  // A call of the page; reply exactly once, on the main thread. `local` is true while the
  // view shows the page's own origin.
  std::function<void(std::string message, bool local, std::function<void(std::string reply)>)> on_message;
  // Tests only: the page waits for release_page, so the bare window can be looked at.
  bool hold_page = false;
  // The fence could not be put in place; the program must not go on.
  std::function<void(std::string error)> on_fence_failed;
};

// The page's web view: its own schemes, the bridge, the navigation rule and the fence.
class WebView {
 public:
  static std::unique_ptr<WebView> create(WebViewSetup setup);
  virtual ~WebView() = default;

  virtual GtkWidget* widget() = 0;
  // Loads an address of the page's origin; the page itself is served only once the fence
  // reports ready.
  virtual void load(std::string_view url) = 0;
  virtual void release_page() = 0;
  // Main thread only.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Runs an async function body in the page and answers its JSON result (tests).
  virtual void run_async_script(std::string body, std::function<void(bool ok, std::string json)> done) = 0;
};

}  // namespace vorlandine::platform
