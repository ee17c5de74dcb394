/*
 * Parses JSON text into a tree while noting repeated keys by pointer. parse_strict first bounds
 * the nesting, then reads long string values ahead, leaving "" for each in a shortened copy, and
 * lastly runs the library's SAX parser over that copy, or over the text itself when no value is
 * long. Builder puts the long values back by counting string values. Its count and the one in
 * read_long_strings must agree on what is a value and what is a key, or a text lands in the wrong
 * place.
 */
#include "base/strict_json.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vorlandine {

using Json = nlohmann::ordered_json;

// The key "a/b" becomes "a~1b", so a slash in a key cannot be taken for a step down.
std::string pointer_token(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::string pointer_leaf(const std::string& pointer) {
  auto slash = pointer.rfind('/');
  std::string token = slash == std::string::npos ? pointer : pointer.substr(slash + 1);
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    // Both characters of an escape are consumed together, so "~01" yields "~1" and not "/".
    if (token[i] == '~' && i + 1 < token.size()) {
      out += token[i + 1] == '1' ? '/' : '~';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

std::set<std::string> duplicates_below(const std::set<std::string>& all, const std::string& prefix) {
  std::set<std::string> out;
  for (const auto& p : all) {
    // The slash test keeps siblings out: below "/a", "/ab/c" and "/a" itself are dropped, while
    // "/a/b" becomes "/b".
    if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 && p[prefix.size()] == '/') {
      out.insert(p.substr(prefix.size()));
    }
  }
  return out;
}

namespace {

// The index of the quote that closes the string opened at `open`, or npos.
// memchr does the walking, so a long string costs what a copy of it costs.
std::size_t closing_quote(std::string_view text, std::size_t open) {
  std::size_t at = open + 1;
  while (at < text.size()) {
    const void* hit = std::memchr(text.data() + at, '"', text.size() - at);
    if (!hit) return std::string_view::npos;
    std::size_t q = static_cast<const char*>(hit) - text.data();
    // A quote is escaped only when an odd number of backslashes stands before it: after two, the
    // pair is one escaped backslash and the quote closes the string. The count stops at the
    // opening quote.
    std::size_t slashes = 0;
    while (q - slashes > open + 1 && text[q - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return q;
    at = q + 1;
  }
  return std::string_view::npos;
}

}  // namespace

// Brackets are counted without matching their kinds, and a stray closer at depth zero is ignored;
// refusing malformed text is left to the parser.
bool nests_too_deep(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      i = closing_quote(text, i);
      if (i == std::string_view::npos) return false;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string too_deep_text(std::size_t limit) { return "nested deeper than " + std::to_string(limit) + " levels"; }

namespace {

// Strings this long are read here in runs rather than by the library's lexer,
// which copies each character twice: a 64 MB export would take seconds.
constexpr std::size_t kLongString = 1024;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at `at`, or -1.
long hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    int d = hex_digit(s[at + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Expects a code point up to 0x10FFFF that is no surrogate, as read_string_body ensures. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void put_utf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence (RFC 3629) that starts at `at`, or 0.
std::size_t utf8_length(std::string_view s, std::size_t at) {
  // Past the end a byte reads as 0, which is no valid tail, so a cut-off sequence fails without a
  // length test.
  auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
  auto tail = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
  unsigned b0 = byte(0);
  if (b0 >= 0xC2 && b0 <= 0xDF) return tail(byte(1)) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    // After E0 a second byte under A0 would be overlong; after ED one above 9F would encode a
    // surrogate.
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    return byte(1) >= lo && byte(1) <= hi && tail(byte(2)) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    // Under 90 after F0 would be overlong; above 8F after F4 would pass U+10FFFF.
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return byte(1) >= lo && byte(1) <= hi && tail(byte(2)) && tail(byte(3)) ? 4 : 0;
  }
  return 0;
}

// The value of a string's body (between its quotes) under the same rules as the
// library's lexer: well-formed UTF-8, no control characters, JSON's escapes with
// surrogates paired. Plain runs are appended whole.
bool read_string_body(std::string_view body, std::string& out) {
  out.clear();
  out.reserve(body.size());
  // run marks the first byte not yet appended. Only an escape ends a run, so plain and multi-byte
  // text is copied in bulk.
  std::size_t run = 0, i = 0;
  while (i < body.size()) {
    // Eight plain bytes at a time: none at or above 0x80, below 0x20 or a backslash.
    while (i + 8 <= body.size()) {
      std::uint64_t w;
      std::memcpy(&w, body.data() + i, 8);
      constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      // The XOR turns a backslash byte into zero, and taking 1 from zero sets its high bit; taking
      // 0x20 does the same for control bytes. A borrow can disturb the bytes above it, but it
      // starts only at a special byte that is flagged already, so a block passes exactly when all
      // eight bytes are plain.
      const std::uint64_t slash = w ^ (ones * '\\');
      const std::uint64_t special = ((w - ones * 0x20) | (slash - ones) | w) & highs;
      if (special) break;
      i += 8;
    }
    if (i >= body.size()) break;
    auto c = static_cast<unsigned char>(body[i]);
    if (c >= 0x20 && c < 0x80 && c != '\\') {
      ++i;
    } else if (c >= 0x80) {
      std::size_t n = utf8_length(body, i);
      if (n == 0) return false;
      i += n;
    } else if (c == '\\') {
      out.append(body.data() + run, i - run);
      if (i + 1 >= body.size()) return false;
      char e = body[i + 1];
      i += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          long cp = hex4(body, i);
          if (cp < 0) return false;
          i += 4;
          // A low surrogate is valid only after a high one, and the branch below consumes such a
          // pair whole.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= body.size() || body[i] != '\\' || body[i + 1] != 'u') return false;
            long low = hex4(body, i + 2);
            // A failed hex4 gives -1, which this range test refuses as well.
            if (low < 0xDC00 || low > 0xDFFF) return false;
            i += 6;
            // D83C followed by DFAD gives 0x10000 + (0x3C << 10) + 0x3AD = 0x1F3AD.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          put_utf8(out, static_cast<unsigned long>(cp));
          break;
        }
        default: return false;
      }
      run = i;
    } else {
      return false;  // a control character
    }
  }
  out.append(body.data() + run, body.size() - run);
  return true;
}

struct LongStrings {
  std::string skeleton;                                // the text with each long value as ""
  std::vector<std::pair<std::size_t, std::string>> values;  // (its place among string values, its value)
};

// Every long string value (never a key) read ahead; nullopt when there is none.
// A long string that breaks the rules makes the whole text not JSON.
std::optional<LongStrings> read_long_strings(std::string_view text, bool& bad) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::optional<LongStrings> found;
  std::size_t ordinal = 0, copied = 0, at = 0;
  while (at < text.size()) {
    const void* hit = std::memchr(text.data() + at, '"', text.size() - at);
    if (!hit) break;
    std::size_t open = static_cast<const char*>(hit) - text.data();
    std::size_t close = closing_quote(text, open);
    if (close == std::string_view::npos) break;  // the library says what is wrong
    std::size_t next = close + 1;
    while (next < text.size() && space(text[next])) ++next;
    at = close + 1;
    // Keys take no place number, because Builder counts in string() while keys arrive through
    // key().
    if (next < text.size() && text[next] == ':') continue;  // a key
    // Short values are numbered too: in an array of a short string and a long one, the long one
    // has place 1.
    const std::size_t place = ordinal++;
    if (close - open - 1 < kLongString) continue;
    if (!found) {
      found.emplace();
      found->skeleton.reserve(std::min<std::size_t>(text.size(), 1 << 16));
    }
    std::string value;
    if (!read_string_body(text.substr(open + 1, close - open - 1), value)) {
      bad = true;
      return std::nullopt;
    }
    found->skeleton.append(text.data() + copied, open - copied).append("\"\"");
    copied = close + 1;
    found->values.emplace_back(place, std::move(value));
  }
  if (found) found->skeleton.append(text.data() + copied, text.size() - copied);
  return found;
}

// Keeps one Frame for each open container; a finished one leaves the stack before it is moved into
// its parent. The value of a repeated key is still walked in full before it is dropped, so keys
// repeated inside it are listed too.
class Builder : public nlohmann::json_sax<Json> {
 public:
  Builder(StrictJson& out, std::vector<std::pair<std::size_t, std::string>>* long_values)
      : out_(out), long_(long_values) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override {
    // A long value was read ahead and stands in the text as "".
    const std::size_t place = strings_++;
    // The count rises even for values under a repeated key, so places stay in step with the
    // read-ahead. One cursor is enough because the long values are stored in text order.
    if (long_ && next_long_ < long_->size() && (*long_)[next_long_].first == place) {
      return put(Json(std::move((*long_)[next_long_++].second)));
    }
    return put(Json(std::move(v)));
  }
  bool binary(binary_t& v) override { return put(Json::binary(v)); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Frame& f = stack_.back();
    f.key = k;
    // Looks at the members stored so far, so a key's first value stays and later ones are skipped.
    f.skip = f.value.contains(k);
    if (f.skip) out_.duplicates.insert(f.path + "/" + pointer_token(k));
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // key and skip describe the member being read and matter only while value is an object.
  struct Frame {
    Json value;
    std::string path;
    std::string key;
    bool skip = false;
  };

  // In an array the current size is the index of the element about to be added: the second element
  // of "/b" is "/b/1".
  std::string child_path() const {
    if (stack_.empty()) return "";
    const Frame& f = stack_.back();
    if (f.value.is_object()) return f.path + "/" + pointer_token(f.key);
    return f.path + "/" + std::to_string(f.value.size());
  }

  bool put(Json v) {
    if (stack_.empty()) {
      out_.value = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    if (f.value.is_object()) {
      if (!f.skip) f.value[f.key] = std::move(v);
    } else {
      f.value.push_back(std::move(v));
    }
    return true;
  }

  bool open(Json v) {
    Frame f;
    f.path = child_path();
    f.value = std::move(v);
    // Only the nearest parent is asked: containers deeper inside a dropped value are joined as
    // usual and go when it goes.
    bool skipping = !stack_.empty() && stack_.back().value.is_object() && stack_.back().skip;
    stack_.push_back(std::move(f));
    skipped_.push_back(skipping);
    return true;
  }

  bool close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    bool skipping = skipped_.back();
    skipped_.pop_back();
    if (skipping) return true;
    return put(std::move(f.value));
  }

  StrictJson& out_;
  // Null when nothing was read ahead; the strings are moved out of it, so it serves one parse.
  std::vector<std::pair<std::size_t, std::string>>* long_;
  std::size_t strings_ = 0;
  std::size_t next_long_ = 0;
  std::vector<Frame> stack_;
  std::vector<bool> skipped_;
  std::string error_;
};

}  // namespace

std::optional<StrictJson> parse_strict(std::string_view text, std::string* error) {
  if (nests_too_deep(text)) {
    if (error) *error = too_deep_text();
    return std::nullopt;
  }
  bool bad = false;
  auto long_strings = read_long_strings(text, bad);
  if (bad) {
    if (error) *error = "invalid string in JSON text";
    return std::nullopt;
  }
  // Only a view, so long_strings must outlive the parse. Positions in a parser message refer to
  // the shortened text when there is one.
  const std::string_view lexed = long_strings ? std::string_view(long_strings->skeleton) : text;
  StrictJson out;
  Builder builder(out, long_strings ? &long_strings->values : nullptr);
  // The final true makes the parser refuse anything but white space after the first value.
  bool ok = Json::sax_parse(lexed.begin(), lexed.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    if (error) *error = builder.error().empty() ? "not valid JSON" : builder.error();
    return std::nullopt;
  }
  return out;
}

}  // namespace vorlandine
