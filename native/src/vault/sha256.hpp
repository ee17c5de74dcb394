#pragma once
// SHA-256 through the processor's SHA instructions where it has them (content
// hashes are taken of every file a write reads), libsodium's otherwise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlandine::vault {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::array<std::uint8_t, 32> sha256_portable(std::string_view bytes);
bool sha256_uses_cpu_instructions();

// The same hash taken over bytes that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  std::array<std::uint8_t, 32> finish();

 private:
  bool ni_;
  std::uint32_t state_[8];
  std::uint8_t block_[64];
  std::size_t used_ = 0;
  std::uint64_t total_ = 0;
  alignas(16) unsigned char sodium_[128];  // libsodium's state where there are no SHA instructions
};

}  // namespace vorlandine::vault
