#include "base/app_config.hpp"

namespace vorlandine {

const AppConfig& app_config() {
  static const AppConfig config = [] {
    AppConfig c;
    c.windows.push_back(WindowConfig{});
    c.release_csp = {
        {"base-uri", "'none'"},
        // The channel is a script message handler here, not an HTTP origin on loopback.
        {"connect-src", "'self' ipc:"},
        {"default-src", "'self'"},
        {"font-src", "'self'"},
        {"form-action", "'none'"},
        {"frame-src", "'none'"},
        {"img-src", "'self' data:"},
        {"object-src", "'none'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
    };
    // The maker's update host, then the release downloads on the source-hosting site
    // (the hosts are the network floor's maker_hosts). The key is public: it verifies.
    c.plugins = Json{{"updater",
                      {{"endpoints", Json::array({"https://updates.kestry.org/v1/{{target}}/{{arch}}/{{current_version}}",
                                                  "https://github.com/kestry/vorlandine/releases/latest/download/latest.json"})},
                       {"pubkey", "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODI4MUJBNzY0NzhDNkYzRgpSV1EvYjR4SGRycUJncXJzazdUZFJJNGtVZlBmeGRiR0hiZUo4SUs2dEJuSjFueFhZVW9aMTA1cAo="}}}};
    return c;
  }();
  return config;
}

static bool has_source(const std::string& sources, std::string_view source) {
  size_t pos = 0;
  while (pos < sources.size()) {
    size_t end = sources.find(' ', pos);
    if (end == std::string::npos) end = sources.size();
    if (std::string_view(sources).substr(pos, end - pos) == source) return true;
    pos = end + 1;
  }
  return false;
}

std::string policy_header(const CspPolicy& policy, const std::vector<std::string>& script_hashes) {
  std::string out;
  for (const auto& [directive, sources] : policy) {
    std::string s = sources;
    if (directive == "script-src") {
      if (!has_source(s, "'self'")) s = s.empty() ? "'self'" : "'self' " + s;
      for (const auto& h : script_hashes)
        if (!has_source(s, h)) s += " " + h;
    }
    if (!out.empty()) out += "; ";
    out += directive + " " + s;
  }
  return out;
}

}  // namespace vorlandine
