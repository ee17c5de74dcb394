#include "vault/json_record.hpp"

#include <set>

namespace vorlandine::vault::json {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  Result<Value> run() {
    skip_ws();
    Value v;
    if (!value(v, 0)) return err();
    skip_ws();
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
  bool string(std::string& out) {
    bump();  // opening quote
    for (;;) {
      if (i_ >= t_.size()) return fail("EOF while parsing a string");
      char c = t_[i_];
      if (c == '"') {
        bump();
        return true;
      }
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
    if (!neg && !frac) {
      std::uint64_t u = 0;
      bool overflow = false;
      for (char c : txt) {
        std::uint64_t d = std::uint64_t(c - '0');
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

const char* type_name(const Value& v) {
  switch (v.type) {
    case Value::Null: return "null";
    case Value::Bool: return v.b ? "boolean `true`" : "boolean `false`";
    case Value::Number: return "number";
    case Value::String: return "string";
    case Value::Array: return "sequence";
    case Value::Object: return "map";
  }
  return "value";
}

IoError data_error(const std::string& msg, Pos p) {
  return own_error(ErrorKind::InvalidData, with_pos(msg, p));
}

Result<bool> check_type(const Value& v, FieldType t, Pos at) {
  auto bad = [&](const char* expected) {
    return data_error(std::string("invalid type: ") + type_name(v) + ", expected " + expected, at);
  };
  switch (t) {
    case FieldType::Str:
      if (v.type != Value::String) return bad("a string");
      return true;
    case FieldType::OptStr:
      if (v.type != Value::String && v.type != Value::Null) return bad("a string");
      return true;
    case FieldType::U64:
      if (v.type != Value::Number || !v.is_u64) return bad("u64");
      return true;
    case FieldType::Identity: {
      auto r = decode_struct(v, "FileIdentity", {{"device", FieldType::U64}, {"inode", FieldType::U64}});
      if (!r.ok()) return r.take_error();
      return true;
    }
  }
  return true;
}

bool required(FieldType t) { return t != FieldType::OptStr; }

}  // namespace

std::string with_pos(const std::string& msg, Pos p) {
  return msg + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

Result<Value> parse(std::string_view text) { return Parser(text).run(); }

Result<std::vector<const Value*>> decode_struct(const Value& v, std::string_view struct_name,
                                                const std::vector<Field>& fields) {
  std::vector<const Value*> out(fields.size(), nullptr);
  std::string expect = "struct " + std::string(struct_name) + " with " +
                       std::to_string(fields.size()) + " element" + (fields.size() == 1 ? "" : "s");
  if (v.type == Value::Array) {
    if (v.arr.size() < fields.size())
      return data_error("invalid length " + std::to_string(v.arr.size()) + ", expected " + expect, v.end);
    if (v.arr.size() > fields.size())
      return data_error("invalid length " + std::to_string(v.arr.size()) + ", expected fewer elements in array", v.end);
    for (size_t k = 0; k < fields.size(); ++k) {
      VTRY(check_type(v.arr[k], fields[k].type, v.arr[k].end));
      if (v.arr[k].type != Value::Null) out[k] = &v.arr[k];
    }
    return out;
  }
  if (v.type != Value::Object)
    return data_error(std::string("invalid type: ") + type_name(v) + ", expected " + expect, v.end);
  std::vector<bool> seen(fields.size(), false);
  for (size_t m = 0; m < v.obj.size(); ++m) {
    const auto& [key, val] = v.obj[m];
    for (size_t k = 0; k < fields.size(); ++k) {
      if (key != fields[k].name) continue;
      if (seen[k]) return data_error("duplicate field `" + key + "`", v.key_pos[m]);
      seen[k] = true;
      VTRY(check_type(val, fields[k].type, val.end));
      if (val.type != Value::Null) out[k] = &val;
    }
  }
  for (size_t k = 0; k < fields.size(); ++k)
    if (!seen[k] && required(fields[k].type))
      return data_error(std::string("missing field `") + fields[k].name + "`", v.end);
  return out;
}

}  // namespace vorlandine::vault::json
