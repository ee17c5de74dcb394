#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "window_color/window_color.hpp"

typedef struct _GtkWidget GtkWidget;

namespace vorlandine::platform {

// One answer of the page's own scheme.
struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> csp;  // HTML responses only
};

// How the page and the host speak: the script run at document start in the top
// frame, the name of the script message handler it posts to, the script that
// hands one host event to the page (none: the event is not delivered), and the
// answer to a call that arrives while no message callback is set.
struct PageChannel {
  std::string handler_name;
  std::string user_script;
  std::function<std::optional<std::string>(std::string_view event, std::string_view payload_json)> event_script;
  std::string not_ready_reply;
};

struct WebViewSetup {
  std::string data_dir;       // the page's storage, kept between launches
  std::string cache_dir;
  std::string extension_dir;  // holds the fence module and nothing else
  window_color::Rgba background{};
  // Answers a request of the page's own origin by its path (still percent-encoded,
  // without query or fragment); any thread may have built it, the main thread calls it.
  std::function<PageResponse(std::string_view path)> serve_page;
  PageChannel channel;
  // A call of the page; reply exactly once, on the main thread. `local` is true while the
  // view shows the page's own origin.
  // The message is lent for the call only: an export's is too large to copy.
  std::function<void(std::string_view message, bool local, std::function<void(std::string reply)>)> on_message;
  // Tests only: the page waits for release_page, so the bare window can be looked at.
  bool hold_page = false;
  // Where the engine's own connections would go, should one ever get past the fence:
  // a proxy nobody answers. Tests point it at a listener that counts.
  std::string dead_proxy = "http://127.0.0.1:9";
  // The fence could not be put in place; the program must not go on.
  std::function<void(std::string error)> on_fence_failed;
  // The web process ended under the page ("crashed", "memory" or "ended"); main thread.
  // The page is gone with it: the owner reloads it. The fence is awaited again first.
  std::function<void(std::string reason)> on_page_ended;
};

// The font hint style the web view must draw with, given the desktop's (null when unset): one
// whose glyph advances stay fractional, so the script's lines are the printed ones. Null keeps it.
const char* script_hint_style(const char* current);

// Whether this machine offers a GPU render node the web engine could draw with.
bool has_gpu_render_node();

// The page's web view: its own schemes, the channel, the navigation rule and the fence.
class WebView {
 public:
  static std::unique_ptr<WebView> create(WebViewSetup setup);
  virtual ~WebView() = default;

  virtual GtkWidget* widget() = 0;
  // Loads an address of the page's origin; the page itself is served only once the fence
  // reports ready.
  virtual void load(std::string_view url) = 0;
  virtual void release_page() = 0;
  // Runs one of the web engine's editing commands ("Copy") on the focused text. Main thread.
  virtual void editing_command(std::string_view command) = 0;
  // Main thread only.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Runs an async function body in the page and answers its JSON result (tests).
  virtual void run_async_script(std::string body, std::function<void(bool ok, std::string json)> done) = 0;
};

}  // namespace vorlandine::platform
