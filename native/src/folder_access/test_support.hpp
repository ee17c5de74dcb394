#pragma once
// Test helpers: a temporary folder, environment overrides that are undone, an
// event sink that keeps what it was given, and settings kept in a real file.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "folder_access/last_vault.hpp"
#include "base/event_sink.hpp"

namespace vorlandine::testing_support {

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorl-folders-XXXXXX").string();
    // `mkdtemp` writes the chosen name over the X's in place, so it needs the string's own
    // writable buffer.
    char* made = ::mkdtemp(tmpl.data());
    // The system's temporary folder may itself be reached through a link. Tests compare paths as
    // text with canonical ones, so the link is resolved here once.
    path = std::filesystem::canonical(made).string();
  }
  ~TempDir() {
    // Errors go into `ec`, since an exception leaving a destructor would end the program. A
    // folder's mode is changed before the iterator steps into it, so its contents can then be
    // listed.
    std::error_code ec;
    // Folders made unreadable by a test are given back first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    ::chmod(path.c_str(), 0700);
    std::filesystem::remove_all(path, ec);
  }
  std::string sub(const std::string& rel) const { return path + "/" + rel; }
  std::string mkdir(const std::string& rel) const {
    std::filesystem::create_directories(sub(rel));
    return sub(rel);
  }
  std::string write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(sub(rel)).parent_path());
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(sub(rel), std::ios::binary) << bytes;
    return sub(rel);
  }
};

// A file that cannot be opened reads as empty text.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets or clears variables for one test and puts them back afterwards.
class EnvGuard {
 public:
  ~EnvGuard() {
    for (auto& [name, old] : saved_) {
      // An empty optional means the variable did not exist, which is not the same as having an
      // empty value.
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  void remember(const std::string& name) {
    // Only the first value counts: with X=1, setting 2 and then 3 must restore 1, not 2.
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    // The value is copied because a later `setenv` may invalidate the pointer.
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(std::string(event), payload);
  }
  std::vector<std::pair<std::string, Json>> take() {
    std::lock_guard lock(mu_);
    return std::exchange(events_, {});
  }
  std::vector<Json> take(std::string_view name) {
    std::vector<Json> out;
    // Takes the whole list, so events with other names are dropped as well.
    for (auto& [e, p] : take())
      if (e == name) out.push_back(p);
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, Json>> events_;
};

// settings.json in a folder; refuses writes while `fail_writes` is set.
class FileSettings : public folder_access::SettingsKeys {
 public:
  explicit FileSettings(std::string file) : file_(std::move(file)) {}
  // The text that `modify` answers while set; reads go on working.
  std::optional<std::string> fail_writes;
  std::optional<std::string> read_text(std::string_view key) override {
    // With exceptions turned off, broken or empty text gives a discarded value, which reads as a
    // missing key.
    auto j = nlohmann::json::parse(read_file(file_), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto it = j.find(std::string(key));
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }
  std::optional<std::string> modify(const std::function<void(nlohmann::json&)>& edit) override {
    // Held while `edit` runs, so `edit` must not call `modify` again.
    std::lock_guard lock(mu_);
    if (fail_writes) return fail_writes;
    auto j = nlohmann::json::parse(read_file(file_), nullptr, false);
    // A missing or broken file starts as an empty object, so the first save creates it.
    if (j.is_discarded() || !j.is_object()) j = nlohmann::json::object();
    edit(j);
    std::ofstream(file_, std::ios::binary) << j.dump();
    return std::nullopt;
  }
  nlohmann::json content() const {
    auto j = nlohmann::json::parse(read_file(file_), nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
  }
  const std::string& file() const { return file_; }

 private:
  std::string file_;
  std::mutex mu_;
};

}  // namespace vorlandine::testing_support
