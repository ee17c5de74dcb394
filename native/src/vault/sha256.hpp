#pragma once
// SHA-256 through the processor's SHA instructions where it has them (content
// hashes are taken of every file a write reads), libsodium's otherwise.

#include <array>
#include <cstdint>
#include <string_view>

namespace vorlandine::vault {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::array<std::uint8_t, 32> sha256_portable(std::string_view bytes);
bool sha256_uses_cpu_instructions();

}  // namespace vorlandine::vault
