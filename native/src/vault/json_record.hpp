#pragma once
// Lenient but strict-enough reading of the journal's records: keys in any order,
// unknown keys ignored, a key given twice refused, an array of the values in
// order accepted; errors name what failed with its line and column.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io_error.hpp"

namespace vorlandine::vault::json {

struct Pos {
  int line = 1;
  int column = 0;
};

struct Value {
  enum Type { Null, Bool, Number, String, Array, Object } type = Null;
  bool b = false;
  bool is_u64 = false;
  std::uint64_t u = 0;
  std::string s;
  std::vector<Value> arr;
  std::vector<std::pair<std::string, Value>> obj;
  std::vector<Pos> key_pos;  // after each key of obj
  Pos end;                   // after the value
};

Result<Value> parse(std::string_view text);

enum class FieldType { Str, OptStr, U64, Identity };
struct Field {
  const char* name;
  FieldType type;
};

// The value of each field in the order given (nullptr when absent or null).
Result<std::vector<const Value*>> decode_struct(const Value& v, std::string_view struct_name,
                                                const std::vector<Field>& fields);

std::string with_pos(const std::string& msg, Pos p);

}  // namespace vorlandine::vault::json
