// The loopback test build's report site: the test report host, reached at the loopback port
// the test names and trusting only the test's own authority. Only this build reads the two
// variables; the program links lib/report_site.cpp instead and has no way to do the same.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "lib/telemetry_start.hpp"

namespace vorlandine {

ReportSite report_site() {
  net::NetHosts hosts;
  hosts.report = "reports.vorlandine.test";  // as tests/loopback_https.cpp names it
  const char* port = std::getenv("VORLANDINE_LOOPBACK_PORT");
  const char* ca = std::getenv("VORLANDINE_LOOPBACK_CA");
  struct Pins {
    curl_slist* list = nullptr;
    ~Pins() { curl_slist_free_all(list); }
  };
  auto pins = std::make_shared<Pins>();
  pins->list = curl_slist_append(nullptr, (hosts.report + ":443:127.0.0.1:" + (port && *port ? port : "9")).c_str());
  const std::string trust = ca ? ca : "";
  net::Client client([pins, trust](void* handle) {
    CURL* c = static_cast<CURL*>(handle);
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, pins->list);
    curl_easy_setopt(c, CURLOPT_CAINFO, trust.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  });
  return {std::move(hosts), std::move(client)};
}

}  // namespace vorlandine
