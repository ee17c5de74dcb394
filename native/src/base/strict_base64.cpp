/*
 * Turns Base64 text into bytes and bytes into Base64. The streaming decoder does the checking and
 * fills one buffer, handing it to a callback whenever a piece is full; the whole-text decoder only
 * gathers those pieces. Pieces may already have gone out when a later fault is found, so a caller
 * of the streaming form must treat them as provisional until nullopt comes back.
 */
#include "base/strict_base64.hpp"

#include <algorithm>

namespace vorlandine {

namespace {
// One look-up a symbol: an export's Base64 runs to hundreds of millions of them.
struct Symbols {
  signed char value[256];
  // Bytes outside the alphabet keep -1, '=' among them, so the decoder has to recognise padding
  // before it looks a symbol up.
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

std::optional<std::string> decode_base64_strict_to(std::string_view text,
                                                   const std::function<bool(std::string_view)>& put_piece) {
  if (text.size() % 4 != 0) {
    // Name a bad symbol before the length, as the reader meets it first.
    for (std::size_t i = 0; i < text.size(); ++i)
      if (value_of(text[i]) < 0 && text[i] != '=') return invalid_symbol(text[i], i);
    return std::string("Invalid input length.");
  }
  constexpr std::size_t kPiece = 3 << 18;  // 768 KiB of bytes at a time
  // A piece is a multiple of three, so whole groups fill it exactly. Short texts get a smaller
  // buffer: 8 symbols need 6 bytes, plus the 3 spare.
  std::string out(std::min<std::size_t>(kPiece, text.size() / 4 * 3) + 3, '\0');
  std::size_t put = 0;
  auto flush = [&]() {
    // An empty buffer counts as success without a call, so empty text never reaches the callback.
    bool ok = put == 0 || put_piece(std::string_view(out.data(), put));
    put = 0;
    return ok;
  };
  // Every group but the last: four symbols, no padding.
  const std::size_t body = text.size() < 4 ? 0 : text.size() - 4;
  std::size_t i = 0;
  for (; i < body; i += 4) {
    const int a = value_of(text[i]), b = value_of(text[i + 1]), c = value_of(text[i + 2]), d = value_of(text[i + 3]);
    // One negative look-up makes the whole OR negative, so a single test covers four symbols; i
    // stays on this group.
    if ((a | b | c | d) < 0) break;  // the careful loop below names the fault
    const unsigned n = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
    out[put] = static_cast<char>(n >> 16);
    out[put + 1] = static_cast<char>((n >> 8) & 0xff);
    out[put + 2] = static_cast<char>(n & 0xff);
    put += 3;
    if (put >= kPiece && !flush()) return std::string();
  }
  // Takes the last group, or resumes at the group where the fast loop stopped.
  for (; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        if (!last || k < 2) return invalid_symbol(c, i + k);
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad) return std::string("Invalid padding");
      v[k] = value_of(c);
      if (v[k] < 0) return invalid_symbol(c, i + k);
    }
    const unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // With one '=' the third symbol has 2 unused low bits, with two the second has 4. In "Zh==" h
    // is 33, whose low four bits are 1, so it is refused at offset 1.
    if ((pad == 1 && (v[2] & 0x3)) || (pad == 2 && (v[1] & 0xf))) {
      std::size_t at = i + 3 - pad;
      return "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[at])) + ", offset " +
             std::to_string(at) + ".";
    }
    out[put++] = static_cast<char>(n >> 16);
    if (pad < 2) out[put++] = static_cast<char>((n >> 8) & 0xff);
    if (pad < 1) out[put++] = static_cast<char>(n & 0xff);
    if (put >= kPiece && !flush()) return std::string();
  }
  if (!flush()) return std::string();
  return std::nullopt;
}

std::variant<std::string, std::string> decode_base64_strict(std::string_view text) {
  using R = std::variant<std::string, std::string>;
  std::string bytes;
  if (text.size() % 4 == 0) bytes.reserve(text.size() / 4 * 3);
  auto fault = decode_base64_strict_to(text, [&](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  // Both alternatives are strings, so only the index tells bytes (0) from a fault (1).
  if (fault) return R(std::in_place_index<1>, std::move(*fault));
  return R(std::in_place_index<0>, std::move(bytes));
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
  // One byte left gives two symbols and "==", two give three and "=", with the missing low bits
  // zero.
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
