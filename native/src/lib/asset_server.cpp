/*
 * Answers page requests from Brotli-compressed assets held in memory. serve_asset decodes the
 * path, tries a few file names in turn, inflates the first match and picks its content type from
 * the bytes before the name. HTML answers also carry a policy header listing the script hashes. An
 * unknown path falls back to the index page, so 404 comes only from a set without one, and 500
 * from bytes that do not inflate to their recorded size.
 */
#include "lib/asset_server.hpp"

#include <brotli/decode.h>

#include <vector>

namespace vorlandine {

namespace {

// A "%" without two hex digits after it is kept as it stands. "%69" gives 6 * 16 + 9 = 105, the
// letter i.
std::string percent_decode(std::string_view in) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

const EmbeddedAsset* find(const AssetSet& set, std::string_view rel) {
  // Stored paths begin with "/", rel does not: "about.html" (10 characters) matches "/about.html"
  // (11). The length test comes first, so a.path[0] is never read from an empty path.
  for (const auto& a : set.assets)
    if (a.path.size() == rel.size() + 1 && a.path[0] == '/' && a.path.substr(1) == rel) return &a;
  return nullptr;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> inflate_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the room available and comes back as the bytes written, which must equal the
  // recorded size.
  size_t out_size = out.size();
  if (asset.size == 0) return out;
  auto r = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &out_size,
                                   reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view path, std::string_view bytes) {
  if (bytes.size() >= 4) {
    std::string_view magic = bytes.substr(0, 4);
    if (magic == "wOF2") return "font/woff2";
    if (magic == "wOFF") return "font/woff";
    if (magic == "OTTO") return "font/otf";
    // The length is given because a plain literal would end at its leading NUL.
    if (magic == std::string_view("\0\1\0\0", 4) || magic == "true") return "font/ttf";
  }
  std::string lower(path);
  for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},         {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},           {".json", "application/json"}, {".map", "application/json"},
      {".svg", "image/svg+xml"},      {".png", "image/png"},       {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},       {".woff", "font/woff"},      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},  {".txt", "text/plain"},      {".dic", "text/plain"},
      {".aff", "text/plain"},
  };
  for (auto [ext, type] : kTypes)
    if (ends_with(lower, ext)) return std::string(type);
  return "application/octet-stream";
}

AssetResponse serve_asset(const AssetSet& set, std::string_view raw_path, const CspPolicy& policy) {
  std::string_view p = raw_path;
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode(p);
  std::string rel = path.empty() ? "index.html" : (path[0] == '/' ? path.substr(1) : path);
  // Reached for "//": one slash is dropped above and the other here, leaving nothing.
  if (rel.empty()) rel = "index.html";

  const EmbeddedAsset* asset = nullptr;
  // "/help" tries "help", "help.html", "help/index.html", then the index page. Names are only
  // compared with the set, so ".." has no special meaning.
  for (const std::string& candidate : {rel, rel + ".html", rel + "/index.html", std::string("index.html")})
    if ((asset = find(set, candidate))) break;
  if (!asset) return AssetResponse{404, "text/plain", "", std::nullopt};

  auto bytes = inflate_asset(*asset);
  if (!bytes) return AssetResponse{500, "text/plain", "", std::nullopt};

  AssetResponse r;
  r.content_type = content_type_for(asset->path, *bytes);
  // Tests the path of the asset found, since a request for "/help" does not end in ".html" itself.
  if (ends_with(asset->path, ".html")) {
    std::vector<std::string> hashes;
    for (auto h : set.script_hashes) hashes.emplace_back(h);
    for (auto h : asset->inline_script_hashes) hashes.emplace_back(h);
    r.csp = policy_header(policy, hashes);
  }
  // Moved last, because content_type_for reads the bytes above.
  r.body = std::move(*bytes);
  return r;
}

}  // namespace vorlandine
