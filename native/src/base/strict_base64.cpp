#include "base/strict_base64.hpp"

namespace vorlandine {

namespace {
// One look-up a symbol: an export's Base64 runs to hundreds of millions of them.
struct Symbols {
  signed char value[256];
  constexpr Symbols() : value{} {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int k = 0; k < 26; ++k) value['A' + k] = static_cast<signed char>(k), value['a' + k] = static_cast<signed char>(26 + k);
    for (int k = 0; k < 10; ++k) value['0' + k] = static_cast<signed char>(52 + k);
    value[static_cast<unsigned char>('+')] = 62;
    value[static_cast<unsigned char>('/')] = 63;
  }
};
constexpr Symbols kSymbols;

int value_of(char c) { return kSymbols.value[static_cast<unsigned char>(c)]; }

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
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t put = 0;
  // Every group but the last: four symbols, no padding.
  const std::size_t body = text.size() < 4 ? 0 : text.size() - 4;
  std::size_t i = 0;
  for (; i < body; i += 4) {
    const int a = value_of(text[i]), b = value_of(text[i + 1]), c = value_of(text[i + 2]), d = value_of(text[i + 3]);
    if ((a | b | c | d) < 0) break;  // the careful loop below names the fault
    const unsigned n = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
    out[put] = static_cast<char>(n >> 16);
    out[put + 1] = static_cast<char>((n >> 8) & 0xff);
    out[put + 2] = static_cast<char>(n & 0xff);
    put += 3;
  }
  for (; i < text.size(); i += 4) {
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
    out[put++] = static_cast<char>(n >> 16);
    if (pad < 2) out[put++] = static_cast<char>((n >> 8) & 0xff);
    if (pad < 1) out[put++] = static_cast<char>(n & 0xff);
  }
  out.resize(put);
  return R(std::in_place_index<0>, std::move(out));
}

}  // namespace vorlandine

namespace vorlandine {

std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = at(i) << 16;
    if (rest == 2) v |= at(i + 1) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vorlandine
