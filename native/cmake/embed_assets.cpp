// Build-time tool: compresses the built page with Brotli and writes the C++ table that
// embeds it, with the SHA-256 hash sources of its scripts for the page's policy header.
// Usage: embed_assets <dist dir> <out dir>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

static void write_if_changed(const fs::path& p, const std::string& data) {
  if (fs::exists(p) && read_all(p) == data) return;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) {
    std::cerr << "embed_assets: cannot write " << p << "\n";
    std::exit(1);
  }
}

static std::string hash_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

static std::string hex_sha256(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

static std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Bodies of <script> elements without a src attribute.
static std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  const std::string low = lower(html);
  size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    size_t tag_end = low.find('>', pos);
    if (tag_end == std::string::npos) break;
    std::string attrs = low.substr(pos + 7, tag_end - pos - 7);
    size_t close = low.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool has_src = attrs.find(" src=") != std::string::npos || attrs.find("\tsrc=") != std::string::npos ||
                   attrs.find("\nsrc=") != std::string::npos;
    if (!has_src) out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close;
  }
  return out;
}

static std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += char(c);
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else out += char(c);
  }
  return out + "\"";
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_assets <dist dir> <out dir>\n";
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const fs::path dist = argv[1], out = argv[2];
  fs::create_directories(out / "blobs");

  std::vector<fs::path> files;
  if (fs::is_directory(dist))
    for (auto& e : fs::recursive_directory_iterator(dist))
      if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());

  std::ostringstream table, blobs, hashes, inl;
  std::vector<std::string> script_hashes;
  size_t index = 0;
  for (const auto& f : files) {
    const std::string rel = "/" + fs::relative(f, dist).generic_string();
    const std::string bytes = read_all(f);
    // Blobs are named by their content, so an unchanged file is not compressed again.
    const std::string digest = hex_sha256(bytes);
    const fs::path blob = out / "blobs" / (digest + ".br");
    if (!fs::exists(blob)) {
      size_t max = BrotliEncoderMaxCompressedSize(bytes.size());
      std::string packed(max ? max : 16, '\0');
      size_t packed_size = packed.size();
      if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                 reinterpret_cast<const uint8_t*>(bytes.data()), &packed_size,
                                 reinterpret_cast<uint8_t*>(packed.data()))) {
        std::cerr << "embed_assets: brotli failed for " << rel << "\n";
        return 1;
      }
      packed.resize(packed_size);
      write_if_changed(blob.string() + ".tmp", packed);
      fs::rename(blob.string() + ".tmp", blob);
    }

    std::string ext = lower(f.extension().string());
    if (ext == ".js") script_hashes.push_back(hash_source(bytes));
    std::vector<std::string> inline_hashes;
    if (ext == ".html")
      for (auto& s : inline_scripts(bytes)) inline_hashes.push_back(hash_source(s));

    // .incbin keeps big assets out of the C++ parser; the blob's name changes with its
    // content, so the source changes and the object is rebuilt.
    blobs << "asm(\".section .rodata\\n.balign 16\\nvorl_asset_" << index << ":\\n.incbin "
          << "\\\"" << fs::absolute(blob).generic_string() << "\\\"\\nvorl_asset_" << index
          << "_end:\\n.previous\\n\");\n"
          << "extern \"C\" const unsigned char vorl_asset_" << index << "[] asm(\"vorl_asset_" << index << "\");\n"
          << "extern \"C\" const unsigned char vorl_asset_" << index << "_end[] asm(\"vorl_asset_" << index
          << "_end\");\n";
    inl << "const std::string_view inline_" << index << "[] = {\"\"";
    for (auto& h : inline_hashes) inl << ", " << cpp_string(h);
    inl << "};\n";
    table << "    {" << cpp_string(rel) << ", {vorl_asset_" << index << ", size_t(vorl_asset_" << index
          << "_end - vorl_asset_" << index << ")}, " << bytes.size() << ", {inline_" << index << " + 1, "
          << inline_hashes.size() << "}},\n";
    ++index;
  }
  for (auto& h : script_hashes) hashes << "    " << cpp_string(h) << ",\n";

  std::ostringstream src;
  src << "// Generated by embed_assets from the built page. Do not edit.\n"
      << "#include \"lib/embedded_assets.hpp\"\n\n"
      << "namespace {\n"
      << blobs.str() << "\n"
      << inl.str() << "\n"
      << "const vorlandine::EmbeddedAsset kAssets[] = {\n"
      << table.str() << "    {\"\", {}, 0, {}}};\n"
      << "const std::string_view kScriptHashes[] = {\n"
      << hashes.str() << "    \"\"};\n"
      << "}  // namespace\n\n"
      << "namespace vorlandine {\n"
      << "AssetSet embedded_assets() {\n"
      << "  return AssetSet{{kAssets, " << index << "}, {kScriptHashes, " << script_hashes.size() << "}};\n"
      << "}\n"
      << "}  // namespace vorlandine\n";
  write_if_changed(out / "embedded_assets.cpp", src.str());
  return 0;
}
