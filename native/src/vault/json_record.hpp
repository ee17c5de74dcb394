#pragma once
// Lenient but strict-enough reading of the journal's records: keys in any order,
// unknown keys ignored, a key given twice refused, an array of the values in
// order accepted; errors name what failed with its line and column. Fields are
// read by name through the host's one record reader (base/json_fields).

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_fields.hpp"
#include "platform/io_error.hpp"
#include "vault/core.hpp"

namespace vorlandine::vault::json {

struct Pos {
  int line = 1;
  int column = 0;
};

std::string with_pos(const std::string& msg, Pos p);

// A record file's text as JSON, with what a refusal needs: the repeated keys (the
// first value kept), where each value ended and where each repeated key did, all
// by JSON pointer. Numbers that are no u64 are kept as floating point.
struct Document {
  Json value;
  std::set<std::string> duplicates;
  std::map<std::string, Pos, std::less<>> value_end;
  std::map<std::string, Pos, std::less<>> repeated_key_end;
};

Result<Document> parse(std::string_view text);

// A record file's words: values named by kind only ("number"), each refusal
// followed by its line and column.
class RecordWords final : public FieldWords {
 public:
  explicit RecordWords(const Document& doc) : doc_(doc) {}
  std::string found(const Json& v) const override;
  std::string out_of_range(const Json& v, std::string_view expected) const override;
  std::string after_value(std::string_view pointer) const override;
  std::string after_key(std::string_view pointer) const override;

 private:
  const Document& doc_;
};

inline const std::vector<std::string> kIdentityFields = {"device", "inode"};

// One record named `what` with the fields `names`, decoded by name; any refusal is
// InvalidData with its place.
template <class F>
auto read_record(std::string_view text, std::string_view what, std::vector<std::string> names, F&& decode)
    -> Result<std::invoke_result_t<F&, const Fields&>> {
  Document doc = VTRY(parse(text));
  RecordWords words(doc);
  try {
    const Fields fields = Fields::record(doc.value, what, std::move(names), doc.duplicates, words);
    return decode(fields);
  } catch (const DecodeError& e) {
    return own_error(ErrorKind::InvalidData, e.what());
  }
}

// A nested file identity, object or array.
FileIdentity identity_field(const Fields& record, std::string_view field);

// Writing records: keys in the order set, text that is not UTF-8 replaced.
using ojson = nlohmann::ordered_json;
ojson identity_json(const FileIdentity& id);
ojson optional_json(const std::optional<std::string>& s);  // null when absent
std::string dump_record(const ojson& j);

}  // namespace vorlandine::vault::json
