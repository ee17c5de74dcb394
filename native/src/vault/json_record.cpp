/*
 * Reads JSON record text into a document that also remembers places, and writes records back as
 * text. Parser builds a tree of Value that keeps repeated members and positions, which a plain
 * JSON object would lose; to_json then turns the tree into Json and fills the Document's maps by
 * JSON pointer. RecordWords looks up those maps to add a line and column to a refusal. It holds a
 * reference to the Document, which must therefore outlive it. The functions at the end read and
 * write the small pieces that records share.
 */
#include "vault/json_record.hpp"

#include "base/strict_json.hpp"

#include <cstdlib>

namespace vorlandine::vault::json {
namespace {

// The tree as the reader meets it: every member kept, in order, with places.
struct Value {
  enum Type { Null, Bool, Number, String, Array, Object } type = Null;
  bool b = false;
  // u is meaningful just when this is set; d is filled for each number either way.
  bool is_u64 = false;
  std::uint64_t u = 0;
  double d = 0;
  std::string s;
  std::vector<Value> arr;
  std::vector<std::pair<std::string, Value>> obj;
  // Runs parallel to obj: key_pos[m] belongs to obj[m], so both must grow together.
  std::vector<Pos> key_pos;  // after each key of obj
  Pos end;                   // after the value
};

// Recursive descent in one pass over the text. A method that fails stores its message and returns
// false, and the callers return at once, so pos_ still marks the place when run builds the error.
// Consuming a character before calling fail puts that character's column into the message.
class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  Result<Value> run() {
    skip_ws();
    Value v;
    if (!value(v, 0)) return err();
    skip_ws();
    // One whole value has been read, so anything left but whitespace refuses the text: "{} x"
    // fails at column 4.
    if (i_ < t_.size()) {
      bump();
      fail("trailing characters");
      return err();
    }
    return v;
  }

 private:
  std::string_view t_;
  size_t i_ = 0;
  Pos pos_;
  std::string msg_;

  IoError err() { return own_error(ErrorKind::InvalidData, with_pos(msg_, pos_)); }
  bool fail(const char* m) {
    msg_ = m;
    return false;
  }
  // The single place where i_ advances, which keeps pos_ in step. Columns count bytes, not
  // characters, and 0 means that nothing of the line has been consumed yet.
  void bump() {
    if (i_ >= t_.size()) return;
    if (t_[i_] == '\n') {
      ++pos_.line;
      pos_.column = 0;
    } else {
      ++pos_.column;
    }
    ++i_;
  }
  void skip_ws() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
      bump();
  }
  // A text that ends early is told apart from a wrong letter: "nul" reports EOF, "nux" an
  // unexpected ident at column 3.
  bool lit(std::string_view w) {
    for (char c : w) {
      if (i_ >= t_.size()) return fail("EOF while parsing a value");
      if (t_[i_] != c) {
        bump();
        return fail("expected ident");
      }
      bump();
    }
    return true;
  }
  bool hex4(unsigned& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= t_.size()) return fail("EOF while parsing a string");
      char c = t_[i_];
      bump();
      out <<= 4;
      if (c >= '0' && c <= '9') out |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') out |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= unsigned(c - 'A' + 10);
      else return fail("invalid escape");
    }
    return true;
  }
  // Code points are split into groups of six bits behind a length-marking first byte: 0xE9 becomes
  // C3 A9.
  static void put_utf8(std::string& s, unsigned cp) {
    if (cp < 0x80) s.push_back(char(cp));
    else if (cp < 0x800) {
      s.push_back(char(0xC0 | (cp >> 6)));
      s.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s.push_back(char(0xE0 | (cp >> 12)));
      s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(char(0xF0 | (cp >> 18)));
      s.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  // Expects i_ at the opening quote and appends to out, so out must come in empty.
  bool string(std::string& out) {
    bump();  // opening quote
    for (;;) {
      if (i_ >= t_.size()) return fail("EOF while parsing a string");
      char c = t_[i_];
      if (c == '"') {
        bump();
        return true;
      }
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        bump();
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        out.push_back(c);
        bump();
        continue;
      }
      bump();
      if (i_ >= t_.size()) return fail("EOF while parsing a string");
      char e = t_[i_];
      bump();
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 < t_.size() && t_[i_] == '\\' && t_[i_ + 1] == 'u') {
              bump();
              bump();
              unsigned lo;
              if (!hex4(lo)) return false;
              if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone leading surrogate in hex escape");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
              return fail("lone leading surrogate in hex escape");
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return fail("lone leading surrogate in hex escape");
          }
          put_utf8(out, cp);
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }
  // Called with i_ on a digit or a minus sign, so the first access is within the text.
  bool number(Value& v) {
    size_t start = i_;
    bool neg = false;
    if (t_[i_] == '-') {
      neg = true;
      bump();
    }
    if (i_ >= t_.size() || t_[i_] < '0' || t_[i_] > '9') return fail("invalid number");
    bool frac = false;
    while (i_ < t_.size()) {
      char c = t_[i_];
      if ((c >= '0' && c <= '9')) bump();
      else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
        frac = true;
        bump();
      } else break;
    }
    v.type = Value::Number;
    std::string_view txt = t_.substr(start, i_ - start);
    // strtod needs a terminated string, which a view into the text does not give, hence the copy.
    v.d = std::strtod(std::string(txt).c_str(), nullptr);
    if (!neg && !frac) {
      std::uint64_t u = 0;
      bool overflow = false;
      for (char c : txt) {
        std::uint64_t d = std::uint64_t(c - '0');
        // Tests before multiplying, since u * 10 + d would wrap silently. With u =
        // 1844674407370955161, a last digit of 5 gives exactly UINT64_MAX and passes; for 6 the
        // limit drops to 1844674407370955160 and overflow is set. Such a number keeps just its
        // floating-point value.
        if (u > (UINT64_MAX - d) / 10) overflow = true;
        u = u * 10 + d;
      }
      if (!overflow) {
        v.is_u64 = true;
        v.u = u;
      }
    }
    return true;
  }
  bool value(Value& v, int depth) {
    // Bounds the recursion, and with it the stack. The outermost value has depth 0, so 65 nested
    // arrays are accepted and a 66th is refused.
    if (depth > 64) return fail("recursion limit exceeded");
    if (i_ >= t_.size()) return fail("EOF while parsing a value");
    char c = t_[i_];
    if (c == 'n') {
      if (!lit("null")) return false;
      v.type = Value::Null;
    } else if (c == 't') {
      if (!lit("true")) return false;
      v.type = Value::Bool;
      v.b = true;
    } else if (c == 'f') {
      if (!lit("false")) return false;
      v.type = Value::Bool;
    } else if (c == '"') {
      v.type = Value::String;
      if (!string(v.s)) return false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!number(v)) return false;
    } else if (c == '[') {
      v.type = Value::Array;
      bump();
      skip_ws();
      // The empty array is handled apart because the loop demands a value on each round. That also
      // refuses a trailing comma: "[1,]" fails with "expected value".
      if (i_ < t_.size() && t_[i_] == ']') {
        bump();
      } else {
        for (;;) {
          Value e;
          skip_ws();
          if (!value(e, depth + 1)) return false;
          v.arr.push_back(std::move(e));
          skip_ws();
          if (i_ >= t_.size()) return fail("EOF while parsing a list");
          char d = t_[i_];
          bump();
          if (d == ']') break;
          if (d != ',') return fail("expected `,` or `]`");
        }
      }
    } else if (c == '{') {
      v.type = Value::Object;
      bump();
      skip_ws();
      if (i_ < t_.size() && t_[i_] == '}') {
        bump();
      } else {
        for (;;) {
          skip_ws();
          if (i_ >= t_.size()) return fail("EOF while parsing an object");
          if (t_[i_] != '"') {
            bump();
            return fail("key must be a string");
          }
          std::string key;
          if (!string(key)) return false;
          // Taken right after the closing quote, before whitespace and the colon move pos_ on.
          Pos kp = pos_;
          skip_ws();
          if (i_ >= t_.size()) return fail("EOF while parsing an object");
          if (t_[i_] != ':') {
            bump();
            return fail("expected `:`");
          }
          bump();
          skip_ws();
          Value e;
          if (!value(e, depth + 1)) return false;
          // Repeated keys are kept here on purpose; to_json needs to see them to report them.
          v.obj.emplace_back(std::move(key), std::move(e));
          v.key_pos.push_back(kp);
          skip_ws();
          if (i_ >= t_.size()) return fail("EOF while parsing an object");
          char d = t_[i_];
          bump();
          if (d == '}') break;
          if (d != ',') return fail("expected `,` or `}`");
        }
      }
    } else {
      bump();
      return fail("expected value");
    }
    v.end = pos_;
    return true;
  }
};

// The parsed tree as JSON, each value's end and each repeated key's end noted.
Json to_json(const Value& v, const std::string& pointer, Document& doc) {
  // An empty pointer stands for the whole document; each level adds "/" and an index or key.
  doc.value_end.emplace(pointer, v.end);
  switch (v.type) {
    case Value::Null: return Json();
    case Value::Bool: return Json(v.b);
    case Value::Number: return v.is_u64 ? Json(v.u) : Json(v.d);
    case Value::String: return Json(v.s);
    case Value::Array: {
      Json out = Json::array();
      for (std::size_t k = 0; k < v.arr.size(); ++k) out.push_back(to_json(v.arr[k], pointer + "/" + std::to_string(k), doc));
      return out;
    }
    case Value::Object: {
      Json out = Json::object();
      for (std::size_t m = 0; m < v.obj.size(); ++m) {
        const auto& [key, member] = v.obj[m];
        const std::string at = pointer + "/" + pointer_token(key);
        // For {"a":1,"a":2} the result holds 1, "/a" is a duplicate and its key ends at column 10.
        // The second value is not converted, so value_end still describes the first. On a third
        // "a", emplace leaves the noted place as it is.
        if (out.contains(key)) {
          doc.duplicates.insert(at);
          doc.repeated_key_end.emplace(at, v.key_pos[m]);
          continue;
        }
        out[key] = to_json(member, at, doc);
      }
      return out;
    }
  }
  return Json();
}

}  // namespace

std::string with_pos(const std::string& msg, Pos p) {
  return msg + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

Result<Document> parse(std::string_view text) {
  // The tree is needed just until to_json has run; the Document owns its strings and positions.
  Value v = VTRY(Parser(text).run());
  Document doc;
  doc.value = to_json(v, "", doc);
  return doc;
}

std::string RecordWords::found(const Json& v) const {
  // The default takes in the signed, unsigned and floating-point number types, which share one
  // word.
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "number";
  }
}

std::string RecordWords::out_of_range(const Json& v, std::string_view expected) const {
  return "invalid type: " + found(v) + ", expected " + std::string(expected);
}

std::string RecordWords::after_value(std::string_view pointer) const {
  auto it = doc_.value_end.find(pointer);
  return it == doc_.value_end.end() ? std::string() : with_pos("", it->second);
}

std::string RecordWords::after_key(std::string_view pointer) const {
  auto it = doc_.repeated_key_end.find(pointer);
  return it == doc_.repeated_key_end.end() ? std::string() : with_pos("", it->second);
}

FileIdentity identity_field(const Fields& record, std::string_view field) {
  const Fields id = record.record(field, "FileIdentity", kIdentityFields);
  // Braces evaluate left to right, so device is read before inode, and a record with both wrong is
  // refused for device.
  return FileIdentity{id.u64("device"), id.u64("inode")};
}

ojson identity_json(const FileIdentity& id) {
  ojson j;
  j["device"] = id.device;
  j["inode"] = id.inode;
  return j;
}

ojson optional_json(const std::optional<std::string>& s) { return s ? ojson(*s) : ojson(nullptr); }

std::string dump_record(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

}  // namespace vorlandine::vault::json
