/*
 * Decodes UTF-8 to code points, works on those and encodes the result again. Counting, trimming
 * and lower-casing go through code_points, which turns ill-formed bytes into U+FFFD, and text
 * comes back through append_utf8. utf8_lossy has its own decoder and copies well-formed bytes
 * unchanged, which lets is_valid_utf8 compare its output with the input.
 */
#include "base/text.hpp"

#include <utf8proc.h>

#include <cstdint>

namespace vorlandine::text {

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // A bad or cut-off sequence costs one byte, so the loop always moves on: "a\xFFb" gives a,
    // U+FFFD, b.
    if (n <= 0) {
      out.push_back(0xFFFD);
      n = 1;
    } else {
      out.push_back(static_cast<char32_t>(cp));
    }
    p += n;
    left -= n;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  utf8proc_uint8_t buf[4];
  // n is 0 for a value beyond U+10FFFF, which then appends nothing.
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string to_utf8(const std::vector<char32_t>& cps) {
  std::string out;
  for (char32_t c : cps) append_utf8(out, c);
  return out;
}

std::size_t scalar_count(std::string_view s) { return code_points(s).size(); }

// Tests code points, not bytes: À is C3 80, and the byte 80 alone would look like a control.
bool has_control(std::string_view s) {
  for (char32_t c : code_points(s)) {
    if (c <= 31 || (c >= 127 && c <= 159)) return true;
  }
  return false;
}

std::size_t grapheme_count(std::string_view utf8, std::size_t stop_at) {
  const auto cps = code_points(utf8);
  std::size_t count = 0;
  // Carries context from pair to pair, so the pairs must go in order; four regional indicators
  // count as two flags.
  utf8proc_int32_t state = 0;
  for (std::size_t i = 0; i < cps.size() && count < stop_at; ++i) {
    if (i == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(cps[i - 1]),
                                                   static_cast<utf8proc_int32_t>(cps[i]), &state))
      ++count;
  }
  return count;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim(std::string_view s) {
  auto cps = code_points(s);
  std::size_t b = 0, e = cps.size();
  while (b < e && is_white_space(cps[b])) ++b;
  while (e > b && is_white_space(cps[e - 1])) --e;
  return to_utf8(std::vector<char32_t>(cps.begin() + static_cast<std::ptrdiff_t>(b),
                                       cps.begin() + static_cast<std::ptrdiff_t>(e)));
}

std::string lower(std::string_view s) {
  std::string out;
  for (char32_t c : code_points(s)) append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) { out.push_back(static_cast<char>(c)); ++i; continue; }
    if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
    bool good = n > 0 && i + n < s.size();
    if (good) {
      for (std::size_t k = 1; k <= n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) { good = false; break; }
        cp = (cp << 6) | (d & 0x3F);
      }
    }
    if (good) {
      // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 has the right shape
      // but yields 0, under 0x800.
      if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
          (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        good = false;
    }
    if (good) {
      out.append(s.substr(i, n + 1));
      i += n + 1;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

// A replacement puts three bytes for one, so the texts are equal only when nothing was replaced; a
// real U+FFFD passes.
bool is_valid_utf8(std::string_view s) { return utf8_lossy(s) == s; }

std::string prefix_for_error(std::string_view s, std::size_t max) {
  if (s.size() <= max) return std::string(s);
  // s[cut] is the first byte left out; while it continues a character, the cut steps back: "aé"
  // with max 2 gives "a…".
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + "\u2026";
}

}  // namespace vorlandine::text
