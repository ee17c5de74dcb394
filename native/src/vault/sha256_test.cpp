/*
 * Checks the one-shot hash and the piecewise hasher against the portable digest, on pseudo-random
 * bytes from fixed seeds so that a failure repeats.
 */
#include "vault/sha256.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vorlandine::vault {
namespace {

TEST(Sha256, MatchesThePortableDigestAtEveryTailLength) {
  std::mt19937 rng(7);
  std::string data(70000, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  // SHA-256 works in 64-byte blocks, so lengths 0 to 299 meet every remainder, including 55 and
  // 56, between which the padding spills into another block.
  for (std::size_t n = 0; n < 300; ++n)
    ASSERT_EQ(sha256(std::string_view(data).substr(0, n)), sha256_portable(std::string_view(data).substr(0, n))) << n;
  for (std::size_t n : {1000u, 4095u, 4096u, 65536u, 70000u})
    ASSERT_EQ(sha256(std::string_view(data).substr(0, n)), sha256_portable(std::string_view(data).substr(0, n))) << n;
}

TEST(Sha256, InPiecesEqualsAtOnceWhereverThePiecesBreak) {
  std::mt19937 rng(11);
  std::string data(9000, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u, 9000u}) {
    Sha256 h;
    // substr clips the last piece: pieces of 7 end with one of 5 bytes.
    for (std::size_t at = 0; at < data.size(); at += piece) h.update(std::string_view(data).substr(at, piece));
    ASSERT_EQ(h.finish(), sha256_portable(data)) << piece;
  }
  EXPECT_EQ(Sha256().finish(), sha256_portable(""));
}

}  // namespace
}  // namespace vorlandine::vault
