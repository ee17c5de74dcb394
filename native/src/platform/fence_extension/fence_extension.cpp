// Loaded into every web process of the program: turns each request outside the page's
// own origins to the fence address, which the host answers 403 "Forbidden".
#include <webkit2/webkit-web-extension.h>

#include "base/app_config.hpp"
#include "base/origin_rules.hpp"
#include "platform/fence_messages.hpp"

namespace {

gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && vorlandine::network_fence_allows(uri)) return FALSE;
  // Rewritten, not cancelled: the page then sees the fence's refusal, and nothing of the
  // original address leaves the process.
  webkit_uri_request_set_uri(request, vorlandine::kFenceAddress.data());
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(vorlandine::kFenceReadyMessage, nullptr),
                                       nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant*) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
