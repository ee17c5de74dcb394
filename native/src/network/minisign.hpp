#pragma once
// Minisign signatures on libsodium: the public key file, the signature file, and
// the check of both signatures in it (the archive's, prehashed with BLAKE2b-512
// or of the bytes themselves, and the global one over the trusted comment).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorlandine::net {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature is over BLAKE2b-512 of the bytes
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The two-line public key file (an untrusted comment, then the key), or the key
// line alone. The key, or what is wrong with it.
std::variant<MinisignKey, std::string> parse_minisign_key(std::string_view file);

// The four-line signature file.
std::variant<MinisignSignature, std::string> parse_minisign_signature(std::string_view file);

// nullopt when `data` verifies, else the verifier's message.
std::optional<std::string> minisign_verify(std::string_view data, const MinisignKey& key,
                                           const MinisignSignature& signature);

}  // namespace vorlandine::net
