// The loopback test build's update site: the test update host, reached at the loopback port
// the test names, trusting only the test's own authority, with the test's signing key. Only
// this build reads the three variables; the program links lib/update_site.cpp instead.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "lib/commands_updates.hpp"

namespace vorlandine {

UpdateSite update_site() {
  net::NetHosts hosts;
  hosts.update = "updates.vorlandine.test";  // as tests/loopback_https.cpp names it
  hosts.links = "https://links.vorlandine.test";
  const char* port = std::getenv("VORLANDINE_LOOPBACK_PORT");
  const char* ca = std::getenv("VORLANDINE_LOOPBACK_CA");
  const char* key = std::getenv("VORLANDINE_LOOPBACK_UPDATE_KEY");
  struct Pins {
    curl_slist* list = nullptr;
    ~Pins() { curl_slist_free_all(list); }
  };
  auto pins = std::make_shared<Pins>();
  pins->list = curl_slist_append(nullptr, (hosts.update + ":443:127.0.0.1:" + (port && *port ? port : "9")).c_str());
  const std::string trust = ca ? ca : "";
  net::Client client([pins, trust](void* handle) {
    CURL* c = static_cast<CURL*>(handle);
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, pins->list);
    curl_easy_setopt(c, CURLOPT_CAINFO, trust.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  });
  Json plugins{{"updater",
                {{"endpoints", Json::array({"https://" + hosts.update + "/v1/{{target}}/{{arch}}/{{current_version}}"})},
                 {"pubkey", key ? key : ""}}}};
  return {std::move(hosts), std::move(client), std::move(plugins)};
}

}  // namespace vorlandine
