#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/app_config.hpp"
#include "lib/embedded_assets.hpp"

namespace vorlandine {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> csp;  // HTML responses only
};

// Answers a request for the page's own origin from the embedded assets. `path` is the
// address's path, still percent-encoded, without query or fragment.
AssetResponse serve_asset(const AssetSet& set, std::string_view path, const CspPolicy& policy);

// The content type of a file, from its leading bytes where they name a font, else its name.
std::string content_type_for(std::string_view path, std::string_view bytes);

// Inflates one asset; empty optional when the stored bytes are damaged.
std::optional<std::string> inflate_asset(const EmbeddedAsset& asset);

}  // namespace vorlandine
