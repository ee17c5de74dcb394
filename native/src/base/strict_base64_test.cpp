/*
 * Pins the decoder's exact fault texts and offsets, and checks the encoder against known pairs and
 * by a round trip.
 */
#include "base/strict_base64.hpp"

#include <gtest/gtest.h>

namespace vorlandine {
namespace {

// The variant's index must agree with ok before the matching side is read. "Zm9" has only good
// symbols and so reports its length, while the five characters of "Zm9v\n" report the newline, 10,
// because a bad symbol is named first. "Zm9=" fails because 9 has the value 61, whose low two bits
// are not zero.
TEST(StrictBase64, DecodesCanonicalTextAndNamesTheFirstFault) {
  struct Case {
    std::string text;
    bool ok;
    std::string result;  // the bytes, or the fault
  };
  const Case cases[] = {
      {"", true, ""},
      {"Zg==", true, "f"},
      {"Zm8=", true, "fo"},
      {"Zm9vYmFy", true, "foobar"},
      {"//79", true, "\xff\xfe\xfd"},
      {"Zm9v\n", false, "Invalid symbol 10, offset 4."},
      {"Zm9", false, "Invalid input length."},
      {"Zm9v-_8=", false, "Invalid symbol 45, offset 4."},
      {"Zm9=", false, "Invalid last symbol 57, offset 2."},
      {"Zh==", false, "Invalid last symbol 104, offset 1."},
      {"Zg=a", false, "Invalid padding"},
      {"Z===", false, "Invalid symbol 61, offset 1."},
      {"Zg==Zg==", false, "Invalid symbol 61, offset 2."},
      // Past the first groups the fast path hands the fault back to the careful one.
      {"Zm9vYmFyZm9vZg==", true, "foobarfoof"},
      {"Zm9vYmFyZm9v-_8=", false, "Invalid symbol 45, offset 12."},
      {"Zm9vYmFyZg==Zm9v", false, "Invalid symbol 61, offset 10."},
      {"Zm9vYmFyZm9vZh==", false, "Invalid last symbol 104, offset 13."},
  };
  for (const auto& c : cases) {
    auto r = decode_base64_strict(c.text);
    ASSERT_EQ(r.index() == 0, c.ok) << c.text;
    EXPECT_EQ(c.ok ? std::get<0>(r) : std::get<1>(r), c.result) << c.text;
  }
}

TEST(StrictBase64, EncodesWithPaddingAndReadsBackEveryByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\x00", 3), "+/8A"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(encode_base64(bytes), text);
  // All 256 byte values; since 256 = 3 * 85 + 1, the last group holds one byte and padding is
  // exercised too.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  auto back = decode_base64_strict(encode_base64(all));
  ASSERT_EQ(back.index(), 0u);
  EXPECT_EQ(std::get<0>(back), all);
}

}  // namespace
}  // namespace vorlandine
