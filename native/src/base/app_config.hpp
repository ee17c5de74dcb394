#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fields.hpp"

namespace vorlandine {

// The fixed configuration the program carries about itself.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Vorlandine";
  int width = 1100, height = 760;
  int min_width = 820, min_height = 560;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool drag_drop_enabled = false;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
};

// A content security policy: directives in order, each with its sources as one text.
using CspPolicy = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kAssetScheme = "vorlandine";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAssetOrigin = "vorlandine://localhost/";
// The command channel is a script message handler; ipc: stays in connect-src as the
// channel's scheme so the policy reads as configured.
inline constexpr std::string_view kChannelOrigin = "ipc://localhost/";
// Requests the fence turns away are sent here; the host answers 403 "Forbidden".
inline constexpr std::string_view kFenceScheme = "vorlandine-fence";
inline constexpr std::string_view kFenceAddress = "vorlandine-fence://localhost/";

struct AppConfig {
  std::string product_name = "Vorlandine";
  std::string identifier = "org.kestry.vorlandine";
  std::string authors = "Kestry LLC";
  std::string description = "A local-first, cross-platform playwriting app";
  std::vector<WindowConfig> windows;
  CspPolicy release_csp;
  // Plug-in settings; `updater` holds the update manifests' address templates and the
  // minisign public key that verifies update archives.
  Json plugins = Json::object();
};

// The configuration as built into this program.
const AppConfig& app_config();

// The policy for one HTML response: 'self' and every script hash added to script-src,
// style-src left exactly as configured.
std::string policy_header(const CspPolicy& policy, const std::vector<std::string>& script_hashes);

}  // namespace vorlandine
