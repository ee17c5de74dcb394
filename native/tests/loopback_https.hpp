#pragma once
// Test harness for everything the host sends over the network: a throwaway
// certificate authority made at test time, an HTTPS server on loopback that
// answers for the test hosts (names under .test, which never resolve), clients
// that trust that authority and reach the server under those names, and
// minisign keys and signatures made at test time by the minisign tool.
//
//   LoopbackHttps server;
//   server.http().Get("/v1/x", [](const httplib::Request&, httplib::Response& res) { ... });
//   server.start();
//   net::Client client = server.client();   // https://updates.vorlandine.test/... reaches it
//
// Only the test executable holds this; the program has no way to do the same.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/hosts.hpp"
#include "network/http.hpp"

namespace vorlandine::testing {

// The hosts a test build uses in place of the maker's.
const net::NetHosts& loopback_hosts();

// The certificate authority and the server certificate for every loopback host,
// made once per test process in a private folder.
struct LoopbackAuthority {
  std::filesystem::path dir, ca_cert, server_cert, server_key;
};
const LoopbackAuthority& loopback_authority();

class LoopbackHttps {
 public:
  LoopbackHttps();
  ~LoopbackHttps();
  LoopbackHttps(const LoopbackHttps&) = delete;
  LoopbackHttps& operator=(const LoopbackHttps&) = delete;

  httplib::SSLServer& http() { return *server_; }
  // Binds 127.0.0.1 on a free port and serves on a thread of its own.
  void start();
  void stop();
  int port() const { return port_; }

  // A client whose every test host (and `extra_hosts`) reaches this server on port 443's
  // behalf, trusting only the test authority.
  net::Client client(const std::vector<std::string>& extra_hosts = {}) const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// A client that reaches the test hosts at a loopback port where nothing listens.
net::Client unreachable_client();
// A client that trusts only the test authority but reaches the real names (so a
// server certificate for another name is met) -- for the verification tests.
net::Client client_to(int port, const std::vector<std::string>& hosts, bool trust_test_authority);

// A minisign key pair made by `minisign -G` in a private folder; the secret key
// never leaves it and is removed with it.
class MinisignSigner {
 public:
  MinisignSigner();
  ~MinisignSigner();
  // The two-line public key file.
  std::string public_key_file() const;
  // The four-line signature file of `data` (prehashed unless `legacy`).
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1 file:update.tar") const;

 private:
  std::filesystem::path dir_;
};

// Runs a program with its arguments (no shell); true when it exits 0.
bool run_program(const std::vector<std::string>& argv, std::string* output = nullptr);

std::string read_file(const std::filesystem::path& p);

}  // namespace vorlandine::testing
