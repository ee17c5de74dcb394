#include "base/strict_base64.hpp"

namespace vorlandine {

namespace {
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string invalid_symbol(char c, std::size_t offset) {
  return "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(offset) + ".";
}
}  // namespace

std::variant<std::string, std::string> decode_base64_strict(std::string_view text) {
  using R = std::variant<std::string, std::string>;
  if (text.size() % 4 != 0) {
    // Name a bad symbol before the length, as the reader meets it first.
    for (std::size_t i = 0; i < text.size(); ++i)
      if (value_of(text[i]) < 0 && text[i] != '=') return R(std::in_place_index<1>, invalid_symbol(text[i], i));
    return R(std::in_place_index<1>, "Invalid input length.");
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        if (!last || k < 2) return R(std::in_place_index<1>, invalid_symbol(c, i + k));
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad) return R(std::in_place_index<1>, "Invalid padding");
      v[k] = value_of(c);
      if (v[k] < 0) return R(std::in_place_index<1>, invalid_symbol(c, i + k));
    }
    const unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    if ((pad == 1 && (v[2] & 0x3)) || (pad == 2 && (v[1] & 0xf))) {
      std::size_t at = i + 3 - pad;
      return R(std::in_place_index<1>, "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[at])) +
                                           ", offset " + std::to_string(at) + ".");
    }
    out.push_back(static_cast<char>(n >> 16));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xff));
  }
  return R(std::in_place_index<0>, std::move(out));
}

}  // namespace vorlandine
