#include "base/strict_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorlandine {
namespace {

using Json = nlohmann::ordered_json;

// Long enough to be read ahead of the library's lexer.
std::string long_body(const std::string& piece) {
  std::string out;
  while (out.size() < 3000) out += piece;
  return out;
}

// A long string must read exactly as the library reads it, and be refused where it refuses.
TEST(StrictJson, LongStringsReadAsTheLibraryReadsThem) {
  const std::string plain = long_body("abcXYZ019+/=");
  const std::string cases[] = {
      "\"" + plain + "\"",
      "{\"base64\":\"" + plain + "\",\"kind\":\"pdf\"}",
      "[\"" + plain + "\" , \"short\",\"" + plain + "x\"]",
      "{\"a\":{\"b\":[1,\"" + plain + "\",{\"c\":\"" + plain + "\"}]},\"d\":\"e\"}",
      "{\"t\":\"" + long_body("line \\\"one\\\"\\n\\t\\\\ \\/ \\b\\f\\r") + "\"}",
      "{\"t\":\"" + long_body("caf\\u00e9 \\u20ac \\ud83c\\udfad ") + "\"}",
      "{\"t\":\"" + long_body("café € 🎭 ") + "\"}",
      "{\"t\":\"" + long_body("a") + "\\\\\"}",  // ends on an escaped backslash
      "{\"" + plain + "\":1}",                    // a long key is the library's
      "{\"k\" :\t\"" + plain + "\"}",
      // Refused, as the library refuses them.
      "{\"t\":\"" + plain + "\x01\"}",
      "{\"t\":\"" + plain + "\xC3\"}",
      "{\"t\":\"" + plain + "\xE0\x80\xAF\"}",    // overlong
      "{\"t\":\"" + plain + "\xED\xA0\x80\"}",    // a surrogate in UTF-8
      "{\"t\":\"" + plain + "\xF4\x90\x80\x80\"}",  // past U+10FFFF
      "{\"t\":\"" + plain + "\\ud83c\"}",          // a lone high surrogate
      "{\"t\":\"" + plain + "\\udfad\"}",          // a lone low surrogate
      "{\"t\":\"" + plain + "\\u12G4\"}",
      "{\"t\":\"" + plain + "\\x\"}",
      "{\"t\":\"" + plain + "\"",                  // unclosed object
      "{\"t\":\"" + plain,                         // unclosed string
      "{\"t\" \"" + plain + "\"}",
      "\"" + plain + "\" 1",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40) + " … " + text.substr(text.size() - 20));
    Json library = Json::parse(text, nullptr, false);
    auto ours = parse_strict(text);
    ASSERT_EQ(ours.has_value(), !library.is_discarded());
    if (ours) EXPECT_EQ(ours->value, library);
  }
}

TEST(StrictJson, RepeatedKeysAreListedAroundLongValues) {
  const std::string plain = long_body("xyz");
  auto r = parse_strict("{\"a\":\"" + plain + "\",\"a\":\"" + plain + "2\",\"b\":[\"" + plain + "3\",{\"c\":1,\"c\":2}],\"d\":\"e\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->duplicates, (std::set<std::string>{"/a", "/b/1/c"}));
  EXPECT_EQ(r->value["a"], plain);  // the first one is kept
  EXPECT_EQ(r->value["b"][0], plain + "3");
  EXPECT_EQ(r->value["d"], "e");
}

TEST(StrictJson, DepthIsCountedOutsideStringsOnly) {
  std::string deep(129, '[');
  EXPECT_TRUE(nests_too_deep(deep));
  EXPECT_FALSE(nests_too_deep("[\"" + deep + "\\\"" + deep + "\"]"));
  EXPECT_FALSE(nests_too_deep("\"\\\\\"" + std::string(128, '[')));
  EXPECT_TRUE(nests_too_deep("\"\\\\\"" + deep));
  std::string why;
  EXPECT_FALSE(parse_strict(deep + "\"" + long_body("a") + "\"", &why));
  EXPECT_EQ(why, too_deep_text());
}

}  // namespace
}  // namespace vorlandine
