/*
 * Tests the minisign parsers and the verifier with keys and signatures made during the run by a
 * test signer, in the prehashed and the legacy form. Two helpers unwrap files that must parse, and
 * a third damages one line of a good file for the cases that must not. The refusals start from a
 * signature that verifies and change one input, so each has a single cause.
 */
#include "network/minisign.hpp"

#include <gtest/gtest.h>

#include "tests/loopback_https.hpp"

namespace vorlandine::net {
namespace {

MinisignKey key_of(const std::string& file) {
  auto k = parse_minisign_key(file);
  // The parser's message is recorded first; std::get then throws on the error alternative, so no
  // caller goes on with an empty key.
  if (auto* e = std::get_if<std::string>(&k)) ADD_FAILURE() << *e;
  return std::get<MinisignKey>(k);
}

MinisignSignature sig_of(const std::string& file) {
  auto s = parse_minisign_signature(file);
  if (auto* e = std::get_if<std::string>(&s)) ADD_FAILURE() << *e;
  return std::get<MinisignSignature>(s);
}

// Replaces the n-th line (0-based) of a text.
std::string with_line(const std::string& text, int n, const std::string& line) {
  std::string out;
  int i = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    std::string cur = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // Each line gets a "\n", even a last one that had none. An n past the end replaces nothing.
    out += (i == n ? line : cur) + "\n";
    ++i;
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

TEST(Minisign, VerifiesWhatTheMinisignToolSigned) {
  testing::MinisignSigner signer, other;
  const std::string data = "the archive's bytes\n" + std::string(10000, '\x01');
  const MinisignKey key = key_of(signer.public_key_file());
  for (bool legacy : {false, true}) {
    const std::string sig_file = signer.sign(data, legacy);
    const MinisignSignature sig = sig_of(sig_file);
    EXPECT_EQ(sig.prehashed, !legacy);
    EXPECT_EQ(minisign_verify(data, key, sig), std::nullopt) << "legacy " << legacy;

    std::string flipped = data;
    flipped[5] ^= 1;
    EXPECT_NE(minisign_verify(flipped, key, sig), std::nullopt);
    EXPECT_NE(minisign_verify(data + "x", key, sig), std::nullopt);

    // The ids are compared before any signature is checked, so the exact message is known.
    EXPECT_EQ(minisign_verify(data, key_of(other.public_key_file()), sig),
              "the signature was made with another key");

    MinisignSignature comment = sig;
    // The signature over the data still holds here, so this message can only come from the second
    // check.
    comment.trusted_comment += " version:9.9.9";
    EXPECT_EQ(minisign_verify(data, key, comment), "the trusted comment's signature does not match");

    // The algorithm switched: the same signature bytes read as the other kind.
    MinisignSignature switched = sig;
    switched.prehashed = !sig.prehashed;
    EXPECT_NE(minisign_verify(data, key, switched), std::nullopt);
  }
}

TEST(Minisign, TheKeyLineAloneIsAKey) {
  testing::MinisignSigner signer;
  const std::string file = signer.public_key_file();
  // Skips past the first line end, which leaves the key line without the untrusted comment.
  const std::string line = file.substr(file.find('\n') + 1);
  EXPECT_EQ(key_of(line).public_key, key_of(file).public_key);
}

TEST(Minisign, MalformedFilesAreRefusedWithAReason) {
  testing::MinisignSigner signer;
  const std::string key = signer.public_key_file();
  const std::string sig = signer.sign("x");
  // Each case spoils one file and leaves the other as the signer made it. "AAAA", for example, is
  // sound base64 but gives 3 bytes where the global signature needs 64.
  struct Case {
    const char* name;
    std::string key, sig;
  } cases[] = {
      {"key not base64", with_line(key, 1, "not base64!"), sig},
      {"key too short", with_line(key, 1, "RWQ="), sig},
      {"key of three lines", key + "third\n", sig},
      {"signature of three lines", key, sig.substr(0, sig.rfind('\n', sig.size() - 2) + 1)},
      {"signature line not base64", key, with_line(sig, 1, "@@@@")},
      {"no trusted comment", key, with_line(sig, 2, "comment: x")},
      {"global signature short", key, with_line(sig, 3, "AAAA")},
  };
  for (const auto& c : cases) {
    bool key_ok = std::holds_alternative<MinisignKey>(parse_minisign_key(c.key));
    bool sig_ok = std::holds_alternative<MinisignSignature>(parse_minisign_signature(c.sig));
    // At least one of the two must be refused; which one, and with what message, is not checked.
    EXPECT_FALSE(key_ok && sig_ok) << c.name;
  }
}

}  // namespace
}  // namespace vorlandine::net
