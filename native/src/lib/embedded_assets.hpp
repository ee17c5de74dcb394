#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace vorlandine {

// One file of the built page, Brotli-compressed at build time.
struct EmbeddedAsset {
  std::string_view path;  // begins with '/'
  std::span<const unsigned char> brotli;
  std::size_t size = 0;  // uncompressed
  std::span<const std::string_view> inline_script_hashes;  // HTML files only
};

struct AssetSet {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::string_view> script_hashes;  // one 'sha256-…' source per .js asset
};

// The page compiled into this executable (generated at build time).
AssetSet embedded_assets();

}  // namespace vorlandine
