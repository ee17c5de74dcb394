/*
 * Gives each update test its own server, signer, temporary folder and UpdaterHost. A test scripts
 * answers with route, usually from the manifest, bytes and redirect helpers, then drives the host
 * and checks the requests the server saw and the states that events recorded. Server handlers run
 * on other threads, so routes and seen are guarded by m, while RecordedEvents has its own lock.
 */
#pragma once
// The updater against the loopback HTTPS server: a host record with loopback
// hosts, a settings file in a private folder, the events it emits, and routes
// scripted per test. Archives are small ustar files signed at test time.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

#include "base/strict_base64.hpp"
#include "tests/loopback_https.hpp"
#include "updates/check.hpp"
#include "updates/updater_host.hpp"

namespace vorlandine::updates::testing_support {

namespace fs = std::filesystem;
using vorlandine::testing::LoopbackHttps;

// The defaults describe a regular file (type '0') readable by everyone and writable by its owner;
// tests override type and link to make other kinds of entry.
struct TarEntry {
  TarEntry(std::string n, std::string c = "", char t = '0', unsigned m = 0644, std::string l = "")
      : name(std::move(n)), content(std::move(c)), type(t), mode(m), link(std::move(l)) {}
  std::string name;
  std::string content;
  char type;
  unsigned mode;
  std::string link;
};

// Writes for each entry a 512-byte header and its content padded to whole blocks. Names are not
// checked, so a test can put odd paths in an archive; those over 100 bytes are cut.
inline std::string make_tar(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    // The zero fill ends each text field that is shorter than its space. A name of exactly 100
    // bytes has no terminator, which ustar allows.
    char h[512] = {0};
    std::strncpy(h, e.name.c_str(), 100);
    std::snprintf(h + 100, 8, "%07o", e.mode);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    // Numbers are octal text: ten bytes of content are written as 00000000012, and the terminating
    // zero fills the twelfth place.
    std::snprintf(h + 124, 12, "%011lo", static_cast<unsigned long>(e.content.size()));
    std::snprintf(h + 136, 12, "%011o", 0);
    // The checksum is defined with its own field read as eight spaces, so this must come before
    // the sum and the real digits after it.
    std::memset(h + 148, ' ', 8);
    h[156] = e.type;
    std::strncpy(h + 157, e.link.c_str(), 100);
    // The literal is split because "\000" would be read as a single octal escape, losing the
    // version digits "00".
    std::memcpy(h + 257, "ustar\0" "00", 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    h[155] = ' ';
    out.append(h, 512);
    out += e.content;
    // Ten bytes need 502 of padding. The outer remainder turns 512 into 0, so empty or exactly
    // filled content gets no extra block.
    out.append((512 - e.content.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of the archive.
  out.append(1024, '\0');
  return out;
}

// Events as the page would hear them.
class RecordedEvents final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard l(m_);
    // Only state events are stored, and both lists grow under the same lock, so times_[i] is when
    // states_[i] arrived.
    if (event == kStateEvent) {
      states_.push_back(payload);
      times_.push_back(std::chrono::steady_clock::now());
    }
    cv_.notify_all();
  }
  std::vector<Json> states() const {
    std::lock_guard l(m_);
    return states_;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> k;
    // Goes through states(), which locks and copies; holding m_ here as well would deadlock, as
    // the mutex is not recursive.
    for (const auto& s : states()) k.push_back(s["kind"].get<std::string>());
    return k;
  }
  std::vector<std::chrono::steady_clock::time_point> times() const {
    std::lock_guard l(m_);
    return times_;
  }
  // Searches everything recorded so far, so it returns at once if the kind was seen earlier and
  // cannot be used to wait for a second occurrence. It gives false when the limit passes.
  bool wait_for_kind(const std::string& kind, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, limit, [&] {
      for (const auto& s : states_)
        if (s["kind"] == kind) return true;
      return false;
    });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Json> states_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

struct Seen {
  std::string host, path;
  httplib::Headers headers;
};

struct UpdateFixture : ::testing::Test {
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  LoopbackHttps server;
  vorlandine::testing::MinisignSigner signer;
  fs::path dir;
  RecordedEvents events;
  // Declared after events, to which it holds a plain pointer, so that it is destroyed first.
  std::unique_ptr<UpdaterHost> host;
  std::mutex m;
  std::map<std::string, Handler> routes;  // "host/path"
  std::vector<Seen> seen;

  const net::NetHosts& hosts() const { return vorlandine::testing::loopback_hosts(); }
  std::string update_url(const std::string& path) const { return "https://" + hosts().update + path; }
  std::string site_url(const std::string& rest) const {
    return "https://" + hosts().release_site + hosts().release_path_prefix + rest;
  }
  std::string asset_url(const std::string& path) const { return "https://" + hosts().asset_hosts[0] + path; }

  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/vorl-updates.XXXXXX";
    dir = mkdtemp(tmpl);
    server.http().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::string h = req.get_header_value("Host");
      // Drops the port, so routes are keyed by host and path alone.
      if (auto colon = h.find(':'); colon != std::string::npos) h = h.substr(0, colon);
      Handler handler;
      {
        // The request is recorded before the lookup, so unrouted ones that get a 404 show up too.
        // The handler is copied out and run after the lock is released, so it may call route or
        // requests itself without deadlock.
        std::lock_guard l(m);
        seen.push_back({h, req.path, req.headers});
        auto it = routes.find(h + req.path);
        if (it != routes.end()) handler = it->second;
      }
      if (handler) handler(req, res);
      else res.status = 404;
    });
    server.start();
    host = make_host();
  }
  void TearDown() override {
    server.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Each call gives a fresh host over the same folder, server and event record, so a test can run
  // more than one against the same files.
  std::unique_ptr<UpdaterHost> make_host() {
    auto h = std::make_unique<UpdaterHost>();
    h->events = &events;
    h->hosts = hosts();
    h->client = std::make_shared<net::Client>(server.client());
    // The first template holds "/v1/{{target}}/", which endpoints_for_track needs for beta and
    // alpha.
    h->plugins = Json{{"updater",
                       {{"endpoints", Json::array({update_url("/v1/{{target}}/{{arch}}/{{current_version}}"),
                                                   site_url("latest/download/latest.json")})},
                        {"pubkey", encode_base64(signer.public_key_file())}}}};
    h->version = "1.0.4";
    h->os_version = "6.1.0";
    // Captures a copy of the folder path, so the function does not depend on the fixture.
    h->settings_path = [d = dir] { return std::optional<fs::path>(d / "settings.json"); };
    h->buffer_state_path = [d = dir] { return std::optional<fs::path>(d / "buffer-state.json"); };
    h->pid = static_cast<std::uint32_t>(::getpid());
    return h;
  }

  void route(const std::string& host_and_path, Handler h) {
    std::lock_guard l(m);
    routes[host_and_path] = std::move(h);
  }
  void write_settings(const Json& j) {
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(dir / "settings.json") << j.dump();
  }
  std::vector<Seen> requests() {
    std::lock_guard l(m);
    return seen;
  }

  // A manifest offering `version` with its archive at `archive_url`, signed over `signed_bytes`.
  static Handler manifest(const std::string& version, const std::string& archive_url, const std::string& signature) {
    // Captures by value because the handler outlives the arguments.
    return [=](const httplib::Request&, httplib::Response& res) {
      Json m{{"version", version}, {"notes", "What changed"}, {"pub_date", "2026-03-04T05:06:07Z"},
             {"platforms", {{"linux-x86_64", {{"url", archive_url}, {"signature", signature}}}}}};
      res.set_content(m.dump(), "application/json");
    };
  }
  static Handler bytes(const std::string& body) {
    return [=](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/octet-stream"); };
  }
  static Handler redirect(const std::string& to, int status = 302) {
    return [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", to);
    };
  }
  std::string signature_of(const std::string& data, bool legacy = false) const {
    return encode_base64(signer.sign(data, legacy));
  }
};

}  // namespace vorlandine::updates::testing_support
