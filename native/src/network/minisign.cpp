/*
 * Turns the text of a minisign public key file and signature file into fixed-size structs, then
 * checks data against them with libsodium. Both parsers split the text into lines, decode the
 * base64 and test the exact decoded length before they copy a byte, and the first step that fails
 * ends them with an error text. The verifier takes the two parsed structs and compares key ids,
 * then checks the signature over the data, and last the global signature over that signature and
 * the trusted comment.
 */
#include "network/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "base/strict_base64.hpp"

namespace vorlandine::net {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The file's lines without their line ends ("\n" or "\r\n"); a last empty line dropped.
std::vector<std::string_view> lines_of(std::string_view file) {
  std::vector<std::string_view> out;
  while (!file.empty()) {
    auto nl = file.find('\n');
    std::string_view line = file.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    // Must come before the remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (nl == std::string_view::npos) break;
    file.remove_prefix(nl + 1);
  }
  return out;
}

// Both alternatives are strings, so only the index tells them apart: 0 holds the decoded bytes, 1
// the error, which begins with `what`.
std::variant<std::string, std::string> decode(std::string_view text, const char* what) {
  auto bytes = decode_base64_strict(text);
  if (auto* err = std::get_if<1>(&bytes)) return std::variant<std::string, std::string>(std::in_place_index<1>, std::string(what) + ": " + *err);
  return bytes;
}

bool sodium_ready() {
  // Runs once, even with several threads calling, and a failure is remembered too. sodium_init
  // answers 1 when the library was already started, hence >= 0.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

std::variant<MinisignKey, std::string> parse_minisign_key(std::string_view file) {
  auto lines = lines_of(file);
  std::string_view key_line;
  if (lines.size() == 1) key_line = lines[0];
  else if (lines.size() == 2 && lines[0].rfind(kUntrusted, 0) == 0) key_line = lines[1];
  else return std::string("invalid public key: expected an untrusted comment and one key line");
  auto bytes = decode(key_line, "invalid public key");
  if (bytes.index() == 1) return std::get<1>(bytes);
  const std::string& b = std::get<0>(bytes);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42, so the fixed offsets below stay
  // inside b.
  if (b.size() != 42) return std::string("invalid public key: wrong length");
  if (b[0] != 'E' || b[1] != 'd') return std::string("invalid public key: unsupported signature algorithm");
  MinisignKey k;
  std::memcpy(k.key_id.data(), b.data() + 2, 8);
  std::memcpy(k.public_key.data(), b.data() + 10, 32);
  return k;
}

std::variant<MinisignSignature, std::string> parse_minisign_signature(std::string_view file) {
  auto lines = lines_of(file);
  if (lines.size() != 4 || lines[0].rfind(kUntrusted, 0) != 0 || lines[2].rfind(kTrusted, 0) != 0)
    return std::string("invalid signature: expected four lines with an untrusted and a trusted comment");
  auto sig = decode(lines[1], "invalid signature");
  if (sig.index() == 1) return std::get<1>(sig);
  const std::string& s = std::get<0>(sig);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
  if (s.size() != 74) return std::string("invalid signature: wrong length");
  MinisignSignature out;
  if (s[0] == 'E' && s[1] == 'd') out.prehashed = false;
  else if (s[0] == 'E' && s[1] == 'D') out.prehashed = true;
  else return std::string("invalid signature: unsupported signature algorithm");
  std::memcpy(out.key_id.data(), s.data() + 2, 8);
  std::memcpy(out.signature.data(), s.data() + 10, 64);
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode(lines[3], "invalid signature");
  if (global.index() == 1) return std::get<1>(global);
  const std::string& g = std::get<0>(global);
  if (g.size() != 64) return std::string("invalid signature: the global signature has the wrong length");
  std::memcpy(out.global_signature.data(), g.data(), 64);
  return out;
}

std::optional<std::string> minisign_verify(std::string_view data, const MinisignKey& key,
                                           const MinisignSignature& sig) {
  if (!sodium_ready()) return std::string("the signature library could not start");
  // Equal ids prove nothing by themselves; this only gives a clearer message than a failed
  // signature would.
  if (key.key_id != sig.key_id) return std::string("the signature was made with another key");
  int rc;
  if (sig.prehashed) {
    // The longest digest, 64 bytes, and no key: the length is part of the BLAKE2b computation, so
    // a shorter one would not match.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    rc = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.public_key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                     data.size(), key.public_key.data());
  }
  if (rc != 0) return std::string("the signature does not match the data");
  // The global signature binds the trusted comment to this signature.
  std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  // The signed bytes are the 64 raw signature bytes, then the comment without its prefix or line
  // end. Another order or a kept line end would fail the check.
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.public_key.data()) != 0)
    return std::string("the trusted comment's signature does not match");
  return std::nullopt;
}

}  // namespace vorlandine::net
