// The loopback test build's report and update sites: the test hosts, reached at the loopback
// port the test names and trusting only the test's own authority, and the update key the test
// made. Only this build reads the three variables; the program links lib/report_site.cpp and
// lib/update_site.cpp instead and has no way to do the same.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "lib/commands_updates.hpp"
#include "lib/telemetry_start.hpp"

namespace vorlandine {
namespace {

// A client whose `host` (as tests/loopback_https.cpp names it) reaches the test's server.
net::Client loopback_client(const std::string& host) {
  const char* port = std::getenv("VORLANDINE_LOOPBACK_PORT");
  const char* ca = std::getenv("VORLANDINE_LOOPBACK_CA");
  struct Pins {
    curl_slist* list = nullptr;
    ~Pins() { curl_slist_free_all(list); }
  };
  auto pins = std::make_shared<Pins>();
  pins->list = curl_slist_append(nullptr, (host + ":443:127.0.0.1:" + (port && *port ? port : "9")).c_str());
  const std::string trust = ca ? ca : "";
  return net::Client([pins, trust](void* handle) {
    CURL* c = static_cast<CURL*>(handle);
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, pins->list);
    curl_easy_setopt(c, CURLOPT_CAINFO, trust.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  });
}

}  // namespace

ReportSite report_site() {
  net::NetHosts hosts;
  hosts.report = "reports.vorlandine.test";
  auto client = loopback_client(hosts.report);
  return {std::move(hosts), std::move(client)};
}

UpdateSite update_site() {
  net::NetHosts hosts;
  hosts.update = "updates.vorlandine.test";
  hosts.links = "https://links.vorlandine.test";
  const char* key = std::getenv("VORLANDINE_LOOPBACK_UPDATE_KEY");
  Json plugins{{"updater",
                {{"endpoints", Json::array({"https://" + hosts.update + "/v1/{{target}}/{{arch}}/{{current_version}}"})},
                 {"pubkey", key ? key : ""}}}};
  auto client = loopback_client(hosts.update);
  return {std::move(hosts), std::move(client), std::move(plugins)};
}

}  // namespace vorlandine
