#include "base/strict_json.hpp"

#include <vector>

namespace vorlandine {

using Json = nlohmann::ordered_json;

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
    if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 && p[prefix.size()] == '/') {
      out.insert(p.substr(prefix.size()));
    }
  }
  return out;
}

bool nests_too_deep(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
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

class Builder : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(StrictJson& out) : out_(out) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return put(Json::binary(v)); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Frame& f = stack_.back();
    f.key = k;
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
  struct Frame {
    Json value;
    std::string path;
    std::string key;
    bool skip = false;
  };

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
  StrictJson out;
  Builder builder(out);
  bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    if (error) *error = builder.error().empty() ? "not valid JSON" : builder.error();
    return std::nullopt;
  }
  return out;
}

}  // namespace vorlandine
