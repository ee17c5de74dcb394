/*
 * Computes SHA-256 digests, at once or piece by piece, using the x86 SHA instructions where the
 * CPU has them and libsodium otherwise. On the instruction path whole 64-byte blocks go through
 * blocks_ni, and finish_ni pads the remainder and writes the digest. A Sha256 object fixes its
 * path in ni_ when it is built, and update and finish must both follow it, because each path feeds
 * a state of its own.
 */
#include "vault/sha256.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vorlandine::vault {
namespace {

#if defined(__x86_64__)
// The round constants of the SHA-256 standard. The 16-byte alignment is required by
// _mm_load_si128, which faults on an unaligned address.
alignas(16) const std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The target attribute allows these instructions in this function alone, so callers must have
// checked cpu_has_sha first; on a CPU without them it would stop with an illegal instruction. Zero
// blocks leave the state as it was.
__attribute__((target("sha,sse4.1,ssse3"))) void blocks_ni(std::uint32_t state[8],
                                                           const std::uint8_t* data,
                                                           std::size_t blocks) {
  // Reverses the bytes within each 32-bit word, as SHA-256 reads words big-endian: bytes 61 62 63
  // 80 become 0x61626380.
  const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // The round instruction wants the eight state words grouped as ABEF and CDGH, not in the order a
  // to h in which they are stored.
  tmp = _mm_shuffle_epi32(tmp, 0xB1);
  s1 = _mm_shuffle_epi32(s1, 0x1B);
  __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);
  s1 = _mm_blend_epi16(s1, tmp, 0xF0);
  while (blocks--) {
    const __m128i abef = s0, cdgh = s1;
    __m128i w[16];
    for (int t = 0; t < 16; ++t) {
      if (t < 4) {
        w[t] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * t)), mask);
      } else {
        // Builds four schedule words at a time from the previous sixteen. For t = 4 these are
        // words 16 to 19, and the alignr below picks words 9 to 12, the ones seven places back.
        __m128i x = _mm_sha256msg1_epu32(w[t - 4], w[t - 3]);
        x = _mm_add_epi32(x, _mm_alignr_epi8(w[t - 1], w[t - 2], 4));
        w[t] = _mm_sha256msg2_epu32(x, w[t - 1]);
      }
      __m128i msg = _mm_add_epi32(w[t], _mm_load_si128(reinterpret_cast<const __m128i*>(&K[4 * t])));
      // Each instruction does two rounds with the low two words of msg, hence the shuffle that
      // brings the upper two down. The halves swap roles each time, so after the pair s0 is ABEF
      // again.
      s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      s0 = _mm_sha256rnds2_epu32(s0, s1, msg);
    }
    s0 = _mm_add_epi32(s0, abef);
    s1 = _mm_add_epi32(s1, cdgh);
    data += 64;
  }
  // Undoes the regrouping, so that state is back in plain a to h order for the next call or for
  // the digest.
  tmp = _mm_shuffle_epi32(s0, 0x1B);
  s1 = _mm_shuffle_epi32(s1, 0xB1);
  s0 = _mm_blend_epi16(tmp, s1, 0xF0);
  s1 = _mm_alignr_epi8(s1, tmp, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), s1);
}

bool cpu_has_sha() {
  unsigned a, b, c, d;
  // A CPUID leaf the processor does not offer counts as no support, which leads to libsodium.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  bool sse41 = c & (1u << 19), ssse3 = c & (1u << 9);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return sse41 && ssse3 && (b & (1u << 29));
}

const std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The padding and the length after the last whole block; rest < 64 bytes.
std::array<std::uint8_t, 32> finish_ni(std::uint32_t st[8], const std::uint8_t* rest_bytes,
                                       std::size_t rest, std::uint64_t total) {
  std::uint8_t tail[128] = {};
  if (rest) std::memcpy(tail, rest_bytes, rest);
  tail[rest] = 0x80;
  // The padding needs 9 bytes, the 0x80 mark and an 8-byte length. A rest of 55 just fits one
  // block; 56 makes 65 and needs a second.
  std::size_t tail_blocks = rest + 9 <= 64 ? 1 : 2;
  std::uint64_t bits = total * 8;
  // Writes the bit length big-endian, from the last byte of the final block backwards.
  for (int i = 0; i < 8; ++i) tail[tail_blocks * 64 - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  blocks_ni(st, tail, tail_blocks);
  std::array<std::uint8_t, 32> out;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(st[i] >> (24 - 8 * j));
  return out;
}

std::array<std::uint8_t, 32> sha256_ni(std::string_view bytes) {
  std::uint32_t st[8];
  std::memcpy(st, kInitial, sizeof st);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t full = bytes.size() / 64;
  blocks_ni(st, p, full);
  return finish_ni(st, p + full * 64, bytes.size() - full * 64, bytes.size());
}
#endif

}  // namespace

std::array<std::uint8_t, 32> sha256_portable(std::string_view bytes) {
  std::array<std::uint8_t, 32> out;
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

bool sha256_uses_cpu_instructions() {
#if defined(__x86_64__)
  // The CPU is asked once; initialisation of a local static is thread-safe.
  static const bool has = cpu_has_sha();
  return has;
#else
  return false;
#endif
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
#if defined(__x86_64__)
  if (sha256_uses_cpu_instructions()) return sha256_ni(bytes);
#endif
  return sha256_portable(bytes);
}

// The room Sha256 keeps for libsodium's state.
static_assert(sizeof(crypto_hash_sha256_state) <= 128 && alignof(crypto_hash_sha256_state) <= 16);

Sha256::Sha256() : ni_(sha256_uses_cpu_instructions()) {
#if defined(__x86_64__)
  std::memcpy(state_, kInitial, sizeof state_);
#endif
  crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(sodium_));
}

void Sha256::update(std::string_view bytes) {
#if defined(__x86_64__)
  if (ni_) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    total_ += n;
    if (used_) {
      // Tops up the kept block first. With 60 bytes kept and 10 arriving, 4 complete the block and
      // the other 6 are kept for later.
      std::size_t take = std::min(n, sizeof block_ - used_);
      std::memcpy(block_ + used_, p, take);
      used_ += take;
      p += take;
      n -= take;
      // Without this return, used_ would be set to n % 64 below, which is 0 here, and the bytes
      // just kept would be lost.
      if (used_ < sizeof block_) return;
      blocks_ni(state_, block_, 1);
      used_ = 0;
    }
    blocks_ni(state_, p, n / 64);
    used_ = n % 64;
    if (used_) std::memcpy(block_, p + n - used_, used_);
    return;
  }
#endif
  crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(sodium_),
                            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Padding is run through the object's own state, so finish ends its use: call it once and do not
// update afterwards.
std::array<std::uint8_t, 32> Sha256::finish() {
#if defined(__x86_64__)
  if (ni_) return finish_ni(state_, block_, used_, total_);
#endif
  std::array<std::uint8_t, 32> out;
  crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(sodium_), out.data());
  return out;
}

}  // namespace vorlandine::vault
