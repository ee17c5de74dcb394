/* The platform's floor for start-up: a bare WebKitGTK window with one inline page that
 * reports its first painted frame the way the program's page does (two animation frames),
 * then exits. Run by bench_startup with a driver socket path and the drawing policy the program
 * chooses on this machine ("direct" where it draws without compositing, else "default"), so both
 * are timed drawing the same way. */
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char *socket_path;

static void on_painted(WebKitUserContentManager *m, WebKitJavascriptResult *r, gpointer data) {
  GSocketClient *client = g_socket_client_new();
  GSocketAddress *address = g_unix_socket_address_new(socket_path);
  GSocketConnection *conn = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), NULL, NULL);
  if (conn) {
    static const char line[] = "{\"event\":\"painted\"}\n";
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(conn)), line, sizeof line - 1, NULL, NULL,
                              NULL);
    g_object_unref(conn);
  }
  g_object_unref(address);
  g_object_unref(client);
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  socket_path = argv[1];
  gtk_init(&argc, &argv);
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::painted", G_CALLBACK(on_painted), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "painted");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(content);
  if (argc > 2 && g_strcmp0(argv[2], "direct") == 0)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body style='background:#191714'><div id=root></div><script>"
                            "requestAnimationFrame(() => requestAnimationFrame(() => "
                            "window.webkit.messageHandlers.painted.postMessage('')));"
                            "</script></body></html>",
                            "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
