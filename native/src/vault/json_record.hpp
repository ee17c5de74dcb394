#pragma once
// Lenient but strict-enough reading of the journal's records: keys in any order,
// unknown keys ignored, a key given twice refused, an array of the values in
// order accepted; errors name what failed with its line and column.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io_error.hpp"
#include "vault/core.hpp"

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

// A value already checked as FieldType::Identity.
FileIdentity identity_from(const Value& v);

// Writing records: keys in the order set, text that is not UTF-8 replaced.
using ojson = nlohmann::ordered_json;
ojson identity_json(const FileIdentity& id);
ojson optional_json(const std::optional<std::string>& s);  // null when absent
std::string dump_record(const ojson& j);

}  // namespace vorlandine::vault::json
