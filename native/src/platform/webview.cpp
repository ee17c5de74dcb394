/*
 * Builds a WebKitGTK view whose page the program serves itself, and holds that page back until a
 * network fence stands. Two signs of the fence arrive in either order: the web process's ready
 * message and the loaded content filter. Until both are in and hold_ is off, serve_page parks
 * requests in pending_, and maybe_release_pending answers them later. A filter that fails to
 * compile, or a timeout, sends fail_fence, which refuses parked and later requests for good. Page
 * messages enter through on_script_message and are answered by a callback; events go out through
 * emit.
 */
#include "platform/webview.hpp"

#include <webkit2/webkit2.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/app_config.hpp"
#include "base/origin_rules.hpp"
#include "platform/fence_messages.hpp"

namespace vorlandine::platform {

namespace {

// Twenty seconds for both halves of the fence together, counted from build and again from each end
// of a web process.
constexpr guint kFenceTimeoutMs = 20000;

// Blocks everything, then lets the page's own origins through; a second layer behind the
// request hook, for loads it never sees.
constexpr const char* kContentFilter = R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^vorlandine://localhost/", "url-filter-is-case-sensitive": true}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^vorlandine-fence://localhost/", "url-filter-is-case-sensitive": true}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^data:", "url-filter-is-case-sensitive": true}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^blob:", "url-filter-is-case-sensitive": true}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^about:", "url-filter-is-case-sensitive": true}, "action": {"type": "ignore-previous-rules"}}
])";

// The engine opens a connection for a followed link or a download before it asks
// whether the navigation may happen at all (a speculative connect, through the
// proxy): so a link out of the page is never followed in the first place. Links
// within the page's own origin and in-page schemes keep their default.
constexpr const char* kLinkGuard = R"JS((() => {
  const inside = (u) => /^(vorlandine:\/\/localhost\/|data:|blob:|about:|javascript:)/.test(u);
  const linkOf = (n) => (n instanceof HTMLAnchorElement || n instanceof HTMLAreaElement ||
                         (typeof SVGAElement !== 'undefined' && n instanceof SVGAElement)) ? n : null;
  const hrefOf = (a) => { const h = a.href; return typeof h === 'string' ? h : String(h && h.animVal || ''); };
  const outward = (a) => a.hasAttribute('href') || a.hasAttribute('xlink:href')
    ? !inside(hrefOf(a)) || (a.hasAttribute('download') && !/^(data:|blob:)/.test(hrefOf(a))) : false;
  const guard = (e) => {
    const path = e.composedPath ? e.composedPath() : [e.target];
    for (const n of path) { const a = linkOf(n); if (a && outward(a)) { e.preventDefault(); return; } }
  };
  for (const type of ['click', 'auxclick']) window.addEventListener(type, guard, true);
  // An element outside the document is no part of the window's path: guarded on its own.
  const dispatch = EventTarget.prototype.dispatchEvent;
  EventTarget.prototype.dispatchEvent = function (event) {
    const a = linkOf(this);
    if (a && !a.isConnected && event && (event.type === 'click' || event.type === 'auxclick') && outward(a)) {
      const stop = (e) => e.preventDefault();
      this.addEventListener(event.type, stop, true);
      try { return dispatch.call(this, event); } finally { this.removeEventListener(event.type, stop, true); }
    }
    return dispatch.call(this, event);
  };
  const click = HTMLElement.prototype.click;
  HTMLElement.prototype.click = function () {
    const a = linkOf(this);
    if (a && !a.isConnected && outward(a)) return;
    return click.call(this);
  };
})();)JS";

}  // namespace

// Null means the setting is left alone, because it is hintnone already. An unset style counts as
// one to change: null and "hintslight" both give "hintnone".
const char* script_hint_style(const char* current) {
  return current && std::strcmp(current, "hintnone") == 0 ? nullptr : "hintnone";
}

// A node counts only if this process may read and write it, so a machine with a GPU the user has
// no rights to answers false, as does one without /dev/dri.
bool has_gpu_render_node() {
  DIR* dri = ::opendir("/dev/dri");
  if (!dri) return false;
  bool found = false;
  while (dirent* e = ::readdir(dri)) {
    // Matches names such as renderD128 and passes over card0, which is a display node.
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    const std::string node = std::string("/dev/dri/") + e->d_name;
    if (::access(node.c_str(), R_OK | W_OK) == 0) found = true;
  }
  ::closedir(dri);
  return found;
}

namespace {

// GLib calls back through plain function pointers, so the handlers are static members or
// captureless lambdas and get the object back from their `data` argument.
class GtkWebView final : public WebView {
 public:
  // hold_ reads setup_, since the parameter has been moved from by then. This relies on setup_
  // being declared before hold_: members are initialised in declaration order, whatever the order
  // written here.
  explicit GtkWebView(WebViewSetup setup) : setup_(std::move(setup)), hold_(setup_.hold_page) {}

  ~GtkWebView() override = default;

  // The order matters: the data manager gets its proxy before the context is made from it, and the
  // context and content manager are complete before the view is created on them. False comes back
  // only when the script message handler cannot be registered.
  bool build() {
    // Hinting moves glyph advances: full hinting rounds each to a whole pixel (Courier Prime at
    // 12 pt is 9.59 px wide, drawn 10) and slight hinting narrows FreeMono's Cyrillic, so the
    // script no longer fits the sheet's measure. The web view draws unhinted, set before its
    // first web process starts.
    if (GtkSettings* gtk = gtk_settings_get_default()) {
      gchar* style = nullptr;
      g_object_get(gtk, "gtk-xft-hintstyle", &style, nullptr);
      if (const char* wanted = script_hint_style(style)) g_object_set(gtk, "gtk-xft-hintstyle", wanted, nullptr);
      // g_object_get handed over a copy of the string, which is freed here; g_free accepts null.
      g_free(style);
    }
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", setup_.data_dir.c_str(), "base-cache-directory", setup_.cache_dir.c_str(), nullptr);
    // Anything that slipped past the fence would meet a proxy that is not there.
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(setup_.dead_proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);

    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_web_extensions_directory(context_, setup_.extension_dir.c_str());
    webkit_web_context_set_spell_checking_enabled(context_, FALSE);
    // With no memory cache each of the page's scripts was asked for twice, by the preload and by
    // the import, and inflated and sent again; the page's own files are fetched once.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);

    webkit_web_context_register_uri_scheme(context_, std::string(kAssetScheme).c_str(), &GtkWebView::serve_page,
                                           this, nullptr);
    webkit_web_context_register_uri_scheme(context_, std::string(kFenceScheme).c_str(), &GtkWebView::serve_fence,
                                           this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Counting as secure gives the page the features that engines keep for secure contexts, and
    // the CORS entry lets its scripts make cross-origin style requests to the scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAssetScheme).c_str());
    // A download that gets as far as starting is cancelled at once, whatever its address.
    g_signal_connect(context_, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
                       webkit_download_cancel(d);
                     }),
                     nullptr);

    content_ = webkit_user_content_manager_new();
    // The channel script goes into the top frame only, so an embedded frame does not get it.
    WebKitUserScript* script =
        webkit_user_script_new(setup_.channel.user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
    // The guard goes into every frame, and at document start, because it must keep the original
    // dispatchEvent and click and add its listeners before any script of the page runs.
    WebKitUserScript* guard = webkit_user_script_new(kLinkGuard, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, guard);
    webkit_user_script_unref(guard);
    std::string signal = "script-message-with-reply-received::" + setup_.channel.handler_name;
    // Connected before the handler is registered, so that no message can arrive without a
    // receiver. The signal's detail after the two colons limits it to this one handler name.
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(&GtkWebView::on_script_message), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content_, setup_.channel.handler_name.c_str(), nullptr))
      return false;

    // Console messages reach stdout only when the test driver's variable is present in the
    // environment.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "enable-html5-database", FALSE, "enable-page-cache",
        FALSE, "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
        "enable-write-console-messages-to-stdout", g_getenv("VORLANDINE_TEST_DRIVER") != nullptr, nullptr);

    // The context and the content manager can be given only at construction; neither can be
    // exchanged on a finished view.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content_, "settings", settings, nullptr));
    // Composited drawing without a GPU took the web process down in ordinary work; where there
    // is no render node the engine draws directly, as it does when compositing is switched off.
    if (!has_gpu_render_node())
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The view holds its own reference to the settings, so this one can go, but only after the
    // acceleration policy above is set.
    g_object_unref(settings);
    // A new widget starts with a floating reference. Taking it makes this object an owner, so the
    // view survives being removed from a container.
    g_object_ref_sink(view_);

    // Channels go from 0..255 to 0..1, so 51 becomes 0.2. The first background is opaque whatever
    // alpha the setup holds; set_background passes alpha on.
    GdkRGBA bg{setup_.background.r / 255.0, setup_.background.g / 255.0, setup_.background.b / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &bg);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebView::on_decide_policy), this);
    // A null widget refuses the new window, so window.open yields none.
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) {
                       return static_cast<GtkWidget*>(nullptr);
                     }),
                     nullptr);
    g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r, gpointer) {
                       webkit_permission_request_deny(r);
                       // TRUE marks the request as handled and keeps WebKit's default handler from
                       // running.
                       return TRUE;
                     }),
                     nullptr);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&GtkWebView::on_context_menu), nullptr);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(&GtkWebView::on_user_message), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWebView::on_process_ended), this);

    // Loading the filter is asynchronous, and its result comes back through the main loop after
    // build has returned.
    install_content_filter();
    fence_timer_ = g_timeout_add(kFenceTimeoutMs, &GtkWebView::on_fence_timeout, this);
    return true;
  }

  GtkWidget* widget() override { return GTK_WIDGET(view_); }

  // Ends the program's own hold. If the fence is not up yet, the requests stay parked, and the
  // later of the ready message and the filter releases them.
  void release_page() override {
    hold_ = false;
    maybe_release_pending();
  }

  // May be called before the fence stands: the page's request then waits in pending_.
  void load(std::string_view url) override { webkit_web_view_load_uri(view_, std::string(url).c_str()); }

  void editing_command(std::string_view command) override {
    webkit_web_view_execute_editing_command(view_, std::string(command).c_str());
  }

  void set_background(window_color::Rgba background) override {
    GdkRGBA bg{background.r / 255.0, background.g / 255.0, background.b / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &bg);
  }

  window_color::Rgba background() const override {
    GdkRGBA bg{};
    webkit_web_view_get_background_color(view_, &bg);
    // Adding a half rounds to the nearest byte. Without it, 51 stored as 0.2 could multiply out to
    // 50.9999 and read back as 50.
    auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); };
    return {byte(bg.red), byte(bg.green), byte(bg.blue), byte(bg.alpha)};
  }

  // Sent without waiting for an outcome: a script error in the page is not reported here. The
  // channel's event_script may also decline an event by returning no script, and nothing is run
  // then.
  void emit(std::string_view event, std::string_view payload_json) override {
    if (!setup_.channel.event_script) return;
    auto script = setup_.channel.event_script(event, payload_json);
    if (!script) return;
    webkit_web_view_evaluate_javascript(view_, script->c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void run_async_script(std::string body, std::function<void(bool, std::string)> done) override {
    // The C callback can carry only a pointer, so the function moves to the heap. The callback
    // takes it back into a unique_ptr, which frees it on the failure path as well as on success.
    auto* cb = new std::function<void(bool, std::string)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(bool, std::string)>> done(
              static_cast<std::function<void(bool, std::string)>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            (*done)(false, error ? error->message : "script failed");
            if (error) g_error_free(error);
            return;
          }
          // A script that returns nothing yields undefined, which has no JSON form, so `done`
          // receives "null" and can parse its text in each successful case.
          std::string json = "null";
          if (!jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            if (text) json = text;
            g_free(text);
          }
          g_object_unref(value);
          (*done)(true, json);
        },
        cb);
  }

 private:
  struct Pending {
    WebKitURISchemeRequest* request;
  };

  // The failure flag is tested too, so a filter or ready message that arrives after the timeout no
  // longer opens the page.
  bool fenced() const { return fence_ready_ && filter_ready_ && !fence_failed_; }

  // Only the first failure counts: a timeout after a failed compile neither refuses requests again
  // nor reports a second reason.
  void fail_fence(const std::string& why) {
    if (fence_failed_) return;
    fence_failed_ = true;
    for (auto* r : pending_) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "fence not in place");
      webkit_uri_scheme_request_finish_error(r, e);
      g_error_free(e);
      // Gives back the reference serve_page took when it parked the request.
      g_object_unref(r);
    }
    pending_.clear();
    if (setup_.on_fence_failed) setup_.on_fence_failed(why);
  }

  // Called whenever one of the conditions may have been the last one missing: by release_page, by
  // use_filter and by the ready message. A call that comes too early changes nothing.
  void maybe_release_pending() {
    if (!fenced()) return;
    // The timer stops even while hold_ is on, because it measures the fence; a long hold by the
    // program must not count as a failed fence.
    if (fence_timer_) {
      g_source_remove(fence_timer_);
      fence_timer_ = 0;
    }
    if (hold_) return;
    // The list is moved out first, so a request parked while these are being answered would go
    // into a fresh vector and not disturb this loop.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto* r : pending) {
      answer_page(r);
      g_object_unref(r);
    }
  }

  // Compiled once and kept by the store under a name that changes with the rules.
  static std::string filter_identifier() {
    std::uint64_t h = 1469598103934665603ull;
    // Each byte of the rules is mixed in, and the unsigned product wraps at 64 bits by definition.
    // Editing the rules therefore changes the name, and a compiled filter stored for the old text
    // is not picked up.
    for (unsigned char c : std::string_view(kContentFilter)) h = (h ^ c) * 1099511628211ull;
    char id[32];
    // Six characters, sixteen hex digits and the closing zero take 23 of the 32 bytes.
    std::snprintf(id, sizeof id, "fence-%016llx", static_cast<unsigned long long>(h));
    return id;
  }

  // The filter is added before the flag is set, because setting it may release the page at once
  // and the rules must apply to its first load. The manager keeps its own reference, so the one
  // passed in is dropped.
  void use_filter(WebKitUserContentFilter* filter) {
    webkit_user_content_manager_add_filter(content_, filter);
    webkit_user_content_filter_unref(filter);
    filter_ready_ = true;
    maybe_release_pending();
  }

  void install_content_filter() {
    std::string dir = setup_.cache_dir + "/content-filters";
    // Kept in store_ because compile_content_filter needs the same store after this function has
    // returned.
    store_ = webkit_user_content_filter_store_new(dir.c_str());
    webkit_user_content_filter_store_load(
        store_, filter_identifier().c_str(), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<GtkWebView*>(data);
          WebKitUserContentFilter* filter =
              webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
          // The load's error is not asked for: a first start, changed rules and an unreadable
          // entry all lead to compiling.
          if (filter) self->use_filter(filter);
          else self->compile_content_filter();
        },
        this);
  }

  void compile_content_filter() {
    // The rules live as long as the program, so the bytes point at them without a copy.
    GBytes* rules = g_bytes_new_static(kContentFilter, std::char_traits<char>::length(kContentFilter));
    // Saving compiles the rules and also stores the result under this name, so a later start finds
    // it by loading.
    webkit_user_content_filter_store_save(
        store_, filter_identifier().c_str(), rules, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<GtkWebView*>(data);
          GError* error = nullptr;
          WebKitUserContentFilter* filter =
              webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
          if (!filter) {
            self->fail_fence(std::string("the content filter did not compile: ") +
                             (error ? error->message : "unknown error"));
            if (error) g_error_free(error);
            return;
          }
          self->use_filter(filter);
        },
        this);
    g_bytes_unref(rules);
  }

  static gboolean on_fence_timeout(gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // The source ends with this call, so its id is cleared first; otherwise a later
    // g_source_remove would be given an id that is gone.
    self->fence_timer_ = 0;
    // With the ready message in, only the filter can be missing. Without it the request hook is
    // named, even if the filter is missing as well.
    if (!self->fenced())
      self->fail_fence(self->fence_ready_ ? "the content filter did not load in time"
                                          : "the request hook did not load in the web process");
    return G_SOURCE_REMOVE;
  }

  // filter_ready_ keeps its value, because the filter belongs to the content manager in this
  // process and outlives the web process. Only the ready message has to come again, and a new
  // timer waits for it.
  static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // The next web process loads the request hook anew; nothing of the page is served until it says so.
    self->fence_ready_ = false;
    // An earlier timer may still be running if the process ended before the fence stood; left
    // alone, it would cut the new process's time short.
    if (self->fence_timer_) g_source_remove(self->fence_timer_);
    self->fence_timer_ = g_timeout_add(kFenceTimeoutMs, &GtkWebView::on_fence_timeout, self);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory"
                                                                           : "ended";
    if (self->setup_.on_page_ended) self->setup_.on_page_ended(why);
  }

  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // FALSE leaves messages with other names unhandled.
    if (g_strcmp0(webkit_user_message_get_name(message), kFenceReadyMessage) != 0) return FALSE;
    self->fence_ready_ = true;
    self->maybe_release_pending();
    return TRUE;
  }

  // A request takes one of three ways: refused once the fence has failed, parked while it is
  // incomplete or the page is held, and otherwise answered at once.
  static void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (self->fence_failed_) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "fence not in place");
      webkit_uri_scheme_request_finish_error(request, e);
      g_error_free(e);
      return;
    }
    if (!self->fenced() || self->hold_) {
      // The extra reference keeps the request alive after this handler returns;
      // maybe_release_pending or fail_fence drops it once the request is finished.
      self->pending_.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
      return;
    }
    self->answer_page(request);
  }

  void answer_page(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    PageResponse r;
    // An address outside the page's origin gets a 404, as does each request when the setup has no
    // serve_page.
    if (!uri || !std::string_view(uri).starts_with(kAssetOrigin) || !setup_.serve_page) {
      r = PageResponse{404, "text/plain", "", std::nullopt};
    } else {
      std::string_view rest = std::string_view(uri).substr(kAssetOrigin.size() - 1);
      rest = rest.substr(0, rest.find_first_of("?#"));
      r = setup_.serve_page(rest);
    }
    // A status other than 200 and 404 is sent with the reason "Internal Server Error", so a new
    // status needs its own text here.
    respond(request, r.status, r.status == 200 ? "OK" : (r.status == 404 ? "Not Found" : "Internal Server Error"),
            r.content_type, std::move(r.body), r.csp);
  }

  static void respond(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
                      std::string body, const std::optional<std::string>& csp) {
    // WebKit reads the stream after this function has returned, so the body moves to the heap and
    // the bytes own it. Its free function deletes the string with the last reference, and the
    // content is not copied again.
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               +[](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, guint(status), reason);
    if (!type.empty()) webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!type.empty()) soup_message_headers_append(headers, "Content-Type", type.c_str());
    // No header is sent for a missing or empty policy.
    if (csp && !csp->empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
    // The response takes over the headers, which is why they are not released with the objects
    // below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // The answer is the same 403 with an empty body for each address, and it does not wait for the
  // fence.
  static void serve_fence(WebKitURISchemeRequest* request, gpointer) {
    respond(request, 403, "Forbidden", "", "", std::nullopt);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    // FALSE leaves responses to WebKit's default. This test must come first, because a response
    // decision is of another type and the cast below would not fit it.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
    // A request for a new window is refused even for an address that allows_navigation would
    // accept, and so is a navigation without an address.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && allows_navigation(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) {
    // Only editing actions stay; navigation, reload and inspection belong to a browser.
    static constexpr WebKitContextMenuAction kKeep[] = {
        WEBKIT_CONTEXT_MENU_ACTION_COPY,        WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,       WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,  WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE,     WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI};
    // Items are gathered first and removed afterwards, since removing one during the walk would
    // change the list being walked.
    std::vector<WebKitContextMenuItem*> drop;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
      auto action = webkit_context_menu_item_get_stock_action(item);
      bool keep = webkit_context_menu_item_is_separator(item);
      for (auto k : kKeep) keep = keep || action == k;
      if (!keep) drop.push_back(item);
    }
    for (auto* item : drop) webkit_context_menu_remove(menu, item);
    // TRUE suppresses the menu, so nothing pops up when no item is left.
    return webkit_context_menu_get_n_items(menu) == 0;
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // A message that is not a string is passed on as an empty one, so the page still gets a reply.
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    const std::string_view message = text ? std::string_view(text) : std::string_view();
    const char* uri = webkit_web_view_get_uri(self->view_);
    // Tells on_message whether the view's current address lies within the page's own origin; a
    // view without an address does not count as local.
    const bool local = uri && std::string_view(uri).starts_with(kAssetOrigin);
    // The context and the reply are referenced because on_message may keep the callback and answer
    // long after this handler has returned.
    JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    // To be called exactly once: it gives both references back, so a second call would use
    // released objects, and without a call they would be kept and the page's promise left open.
    auto answer = [ctx, reply](std::string out) {
      JSCValue* v = jsc_value_new_string(ctx, out.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    };
    if (self->setup_.on_message) self->setup_.on_message(message, local, std::move(answer));
    else answer(self->setup_.channel.not_ready_reply);
    // `message` points into this text, so on_message has to copy whatever it wants to keep after
    // it returns.
    g_free(text);
    return TRUE;
  }

  WebViewSetup setup_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitUserContentFilterStore* store_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Each entry holds a reference of its own, taken by serve_page.
  std::vector<WebKitURISchemeRequest*> pending_;
  bool hold_ = false;
  // fence_ready_ falls back to false whenever a web process ends; the other two, once true, stay
  // so.
  bool fence_ready_ = false, filter_ready_ = false, fence_failed_ = false;
  // Zero while no timer is running.
  guint fence_timer_ = 0;
};

}  // namespace

// Null when build fails, so the caller has to check before using the view.
std::unique_ptr<WebView> WebView::create(WebViewSetup setup) {
  auto view = std::make_unique<GtkWebView>(std::move(setup));
  if (!view->build()) return nullptr;
  return view;
}

}  // namespace vorlandine::platform
