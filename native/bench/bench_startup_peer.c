/* The start-up bench's peer: the program's job at start with nothing else. The same WebKitGTK
 * window and the same secure scheme serve one page, which asks for the play's script through one
 * command (a script message answered with the file's text), parses it with the play's own reader
 * and shows it in the bare framework editor; the page's stamp of the first task after the frame
 * that shows it goes to the driver's socket as a line. Run by bench_startup with the socket, the
 * drawing policy the program chooses ("direct" or "default"), the page's script and the play. */
#include <string.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char *socket_path, *script_path, *play_path;
static gchar *script_text;
static gsize script_size;

static const char index_html[] =
    "<!doctype html><html><head><meta charset=utf-8><script src=\"peer.js\" defer></script></head>"
    "<body style='margin:0;background:#191714'></body></html>";

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  const char *path = webkit_uri_scheme_request_get_path(request);
  const gboolean script = g_strcmp0(path, "/peer.js") == 0;
  const char *body = script ? script_text : index_html;
  const gsize size = script ? script_size : sizeof index_html - 1;
  GInputStream *stream = g_memory_input_stream_new_from_data(body, (gssize)size, NULL);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)size);
  webkit_uri_scheme_response_set_content_type(response, script ? "text/javascript" : "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

/* The one command: the play's script, read from disk when it is asked for, as the program reads it. */
static gboolean on_read(WebKitUserContentManager *m, JSCValue *value, WebKitScriptMessageReply *reply, gpointer data) {
  gchar *text = NULL;
  if (!g_file_get_contents(play_path, &text, NULL, NULL)) text = g_strdup("");
  JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

static void on_painted(WebKitUserContentManager *m, WebKitJavascriptResult *r, gpointer data) {
  gchar *at = jsc_value_to_string(webkit_javascript_result_get_js_value(r));
  GSocketClient *client = g_socket_client_new();
  GSocketAddress *address = g_unix_socket_address_new(socket_path);
  GSocketConnection *conn = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), NULL, NULL);
  if (conn) {
    gchar *line = g_strdup_printf("%s\n", at);
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(conn)), line, strlen(line), NULL, NULL, NULL);
    g_free(line);
    g_object_unref(conn);
  }
  g_object_unref(address);
  g_object_unref(client);
  g_free(at);
}

int main(int argc, char **argv) {
  if (argc < 5) return 2;
  socket_path = argv[1];
  script_path = argv[3];
  play_path = argv[4];
  if (!g_file_get_contents(script_path, &script_text, &script_size, NULL)) return 2;
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "vorlandine", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "vorlandine");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vorlandine");

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::read", G_CALLBACK(on_read), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "read", NULL);
  g_signal_connect(content, "script-message-received::painted", G_CALLBACK(on_painted), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "painted");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
  if (g_strcmp0(argv[2], "direct") == 0)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GdkRGBA bg = {0x19 / 255.0, 0x17 / 255.0, 0x14 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &bg);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "vorlandine://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
