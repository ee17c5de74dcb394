/*
 * Makes a certificate authority, an HTTPS server and minisign signatures at test time by running
 * the openssl and minisign tools. The authority is created on first use and shared by the whole
 * process; servers load its certificate, and clients are told to trust it. Clients keep the test
 * host names in their URLs while curl sends the connections to a loopback port, so certificate
 * names are checked as usual. One host list feeds both the certificate and the clients' redirects.
 * A server must be started before a client is taken from it, because the port is fixed at that
 * moment.
 */
#include "tests/loopback_https.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vorlandine::testing {

namespace fs = std::filesystem;

namespace {

// mkdtemp makes the folder accessible to its owner only, which matters because private keys are
// written there.
fs::path private_dir(const char* stem) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void write_file(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary);
  f << s;
}

// A name added here gets both a place in the server certificate and a redirect. Hosts handed to
// client() as extras get the redirect alone, so their names do not match the certificate.
std::vector<std::string> all_hosts(const net::NetHosts& h) {
  return {h.update, h.release_site, h.asset_hosts[0], h.asset_hosts[1], h.report, h.feedback, "elsewhere.test"};
}

struct Slist {
  curl_slist* list = nullptr;
  ~Slist() { curl_slist_free_all(list); }
};

net::Client pinned_client(int port, std::vector<std::string> hosts, bool trust) {
  // curl keeps a pointer to this list instead of copying it. The closure shares ownership, so the
  // list lives as long as the setup function that hands it to curl handles.
  auto pins = std::make_shared<Slist>();
  for (const auto& h : hosts)
    pins->list = curl_slist_append(pins->list, (h + ":443:127.0.0.1:" + std::to_string(port)).c_str());
  // Without trust, curl keeps its default authorities, which do not include the test one. With it,
  // the first call here may create the authority.
  std::string ca = trust ? loopback_authority().ca_cert.string() : std::string();
  return net::Client([pins, ca](void* handle) {
    CURL* c = static_cast<CURL*>(handle);
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, pins->list);
    if (!ca.empty()) {
      curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
      // Clearing the directory drops the system's certificates, leaving the test authority as the
      // one source of trust.
      curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    // Loopback is never proxied.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  });
}

}  // namespace

// Standard output and error are collected together, in the order written. The result is false when
// the program cannot start, is killed or exits non-zero; output is left untouched if no child was
// started.
bool run_program(const std::vector<std::string>& argv, std::string* output) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipefd[2];
  if (pipe(pipefd) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  // Empty input makes a tool that asks a question see end of file instead of hanging the test on
  // the terminal.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end must be closed before reading, or the loop would never see end of file.
  close(pipefd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  if (rc != 0) return false;
  int status = 0;
  // Waiting comes after the pipe is drained. A child with more output than the pipe holds would
  // otherwise block on writing while the parent waits for it.
  waitpid(pid, &status, 0);
  if (output) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

const net::NetHosts& loopback_hosts() {
  static const net::NetHosts hosts{
      "updates.vorlandine.test",
      "releases.site.test",
      "/org/repo/releases/",
      {"assets1.site.test", "assets2.site.test"},
      "reports.vorlandine.test",
      "feedback.vorlandine.test",
      "https://links.vorlandine.test",
  };
  return hosts;
}

const LoopbackAuthority& loopback_authority() {
  // The static initialiser runs once even when threads race to it. If it throws, the next call
  // tries again.
  static LoopbackAuthority a = [] {
    LoopbackAuthority out;
    out.dir = private_dir("vorl-test-ca");
    out.ca_cert = out.dir / "ca.crt";
    out.server_cert = out.dir / "server.crt";
    out.server_key = out.dir / "server.key";
    const auto ca_key = (out.dir / "ca.key").string(), csr = (out.dir / "server.csr").string(),
               ext = (out.dir / "server.ext").string();
    std::string sans;
    // Builds "DNS:first,DNS:second" and so on, the form openssl expects for alternative names.
    for (const auto& h : all_hosts(loopback_hosts())) sans += (sans.empty() ? "DNS:" : ",DNS:") + h;
    // The extensions go in a file because the signing step takes them from -extfile, not from the
    // request. They mark the certificate as a server's and not as an authority.
    write_file(ext, "subjectAltName=" + sans +
                        "\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                        "extendedKeyUsage=serverAuth\n");
    std::string log;
    // Three steps that depend on each other: a self-signed authority, a server key with its
    // request, and the authority's signature on that request. The first failure stops the chain,
    // so log holds the output of the step that failed.
    bool ok = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", ca_key, "-out", out.ca_cert.string(), "-days", "2", "-subj",
                           "/CN=Loopback Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
                           "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                          &log) &&
              run_program({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-keyout", out.server_key.string(), "-out", csr, "-subj", "/CN=loopback"},
                          &log) &&
              run_program({"openssl", "x509", "-req", "-in", csr, "-CA", out.ca_cert.string(), "-CAkey", ca_key,
                           "-CAcreateserial", "-out", out.server_cert.string(), "-days", "2", "-extfile", ext},
                          &log);
    if (!ok) throw std::runtime_error("the test authority could not be made: " + log);
    fs::remove(ca_key);  // nothing more is signed with it
    return out;
  }();
  return a;
}

LoopbackHttps::LoopbackHttps() {
  const auto& a = loopback_authority();
  server_ = std::make_unique<httplib::SSLServer>(a.server_cert.c_str(), a.server_key.c_str());
  if (!server_->is_valid()) throw std::runtime_error("the loopback server could not load its certificate");
}

LoopbackHttps::~LoopbackHttps() { stop(); }

void LoopbackHttps::start() {
  // Binding happens on the caller's thread, so port_ is known when start() returns and a failure
  // can be thrown to the caller.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the loopback server could not bind");
  // The wait that follows makes sure the server is running before start() returns, so requests and
  // stop() find it in that state.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackHttps::stop() {
  // The check makes stop() harmless before start() and when repeated, as happens when a test stops
  // the server and the destructor does so again.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

net::Client LoopbackHttps::client(const std::vector<std::string>& extra_hosts) const {
  // port_ is copied into the client here and is still 0 before start().
  auto hosts = all_hosts(loopback_hosts());
  hosts.insert(hosts.end(), extra_hosts.begin(), extra_hosts.end());
  return pinned_client(port_, hosts, true);
}

net::Client unreachable_client() {
  // A port just bound and closed again: connections are refused.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  // The kernel chose this port for the bind to port 0, so it was free a moment ago.
  int port = ntohs(addr.sin_port);
  ::close(s);
  return pinned_client(port, all_hosts(loopback_hosts()), true);
}

net::Client client_to(int port, const std::vector<std::string>& hosts, bool trust_test_authority) {
  return pinned_client(port, hosts, trust_test_authority);
}

// -W makes a key without a password, so neither this step nor signing has to prompt.
MinisignSigner::MinisignSigner() : dir_(private_dir("vorl-test-minisign")) {
  std::string log;
  if (!run_program({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()},
                   &log))
    throw std::runtime_error("minisign -G failed: " + log);
}

MinisignSigner::~MinisignSigner() {
  std::error_code ec;
  // The error code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir_, ec);
}

std::string MinisignSigner::public_key_file() const { return read_file(dir_ / "key.pub"); }

std::string MinisignSigner::sign(const std::string& data, bool legacy, const std::string& trusted_comment) const {
  // The data and signature files have fixed names, so two calls at once on one signer would
  // overwrite each other's. The lock is shared by all signers.
  static std::mutex m;
  std::lock_guard lock(m);
  const auto file = dir_ / "data.bin", sig = dir_ / "data.bin.minisig";
  write_file(file, data);
  std::vector<std::string> argv{"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(),
                                "-x", sig.string(), "-t", trusted_comment};
  // Position 2 is just after "minisign" and "-S", giving "minisign -S -l -s ...".
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  std::string log;
  if (!run_program(argv, &log)) throw std::runtime_error("minisign -S failed: " + log);
  // The signature is read into memory before both files are removed, leaving just the key pair for
  // the next call.
  std::string out = read_file(sig);
  fs::remove(file);
  fs::remove(sig);
  return out;
}

}  // namespace vorlandine::testing
