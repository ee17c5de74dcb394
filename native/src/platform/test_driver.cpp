/*
 * Lets a test steer the program over a Unix socket, with one JSON message on each line.
 * `connect_from_env` opens the socket named in the environment and checks its owner before a
 * `SocketDriver` is made. The driver then reads a line at a time on the GLib main loop, hands it
 * to the handler and sends answers through `notify`, the same road that unasked messages take.
 */
#include "platform/test_driver.hpp"
#include "base/strict_json.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace vorlandine::platform {

namespace {

class SocketDriver final : public TestDriver {
 public:
  SocketDriver(GSocketConnection* conn, Handler handler) : conn_(conn), handler_(std::move(handler)) {
    in_ = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(conn_)));
    read_next();
  }

  void notify(const nlohmann::json& message) override {
    // dump escapes line breaks inside strings, so the added one is the message's only newline.
    // Invalid UTF-8 is replaced, where the default error handling would throw.
    std::string line = message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn_));
    g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
  }

 private:
  void read_next() {
    g_data_input_stream_read_line_async(in_, G_PRIORITY_DEFAULT, nullptr, &SocketDriver::on_line, this);
  }

  static void on_line(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<SocketDriver*>(data);
    gsize length = 0;
    char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
    if (!line) return;  // the test went away; the program carries on
    nlohmann::json request = parse_bounded<nlohmann::json>(line);
    g_free(line);
    // A line that does not parse gets no answer, but reading continues with the next one.
    if (!request.is_discarded()) {
      auto id = request.value("id", nlohmann::json());
      // The handler may answer after this function has returned, so the id is copied into the
      // callback to pair the answer with its request. `self` is a bare pointer, so the driver must
      // still exist when the answer comes.
      self->handler_(request, [self, id](nlohmann::json answer) {
        answer["id"] = id;
        self->notify(answer);
      });
    }
    // The next read starts after the handler returns, which keeps one read pending at a time and
    // hands requests over in order.
    self->read_next();
  }

  GSocketConnection* conn_;
  GDataInputStream* in_ = nullptr;
  Handler handler_;
};

}  // namespace

std::unique_ptr<TestDriver> TestDriver::connect_from_env(Handler handler) {
  const char* path = g_getenv("VORLANDINE_TEST_DRIVER");
  if (!path || !*path) return nullptr;
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(path);
  GError* error = nullptr;
  GSocketConnection* conn = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
  g_object_unref(address);
  g_object_unref(client);
  if (!conn) {
    std::fprintf(stderr, "test driver: %s\n", error ? error->message : "cannot connect");
    g_clear_error(&error);
    return nullptr;
  }
  // Only a listener of our own user may drive the program.
  struct ucred peer {};
  socklen_t len = sizeof peer;
  int fd = g_socket_get_fd(g_socket_connection_get_socket(conn));
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
    std::fprintf(stderr, "test driver: the socket belongs to another user\n");
    g_object_unref(conn);
    return nullptr;
  }
  return std::make_unique<SocketDriver>(conn, std::move(handler));
}

}  // namespace vorlandine::platform
