/*
 * Gives tests a scratch folder on the real file system that goes away with its owner, helpers to
 * write, read and list files, and a fixture that opens a vault inside such a folder. The fixture
 * makes its root and app data folders at once but opens the vault only when asked, so a test can
 * lay down files first.
 */
#pragma once
// Shared by the vault's tests: real temporary folders and small file helpers.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vault/io_error.hpp"
#include "vault/vault.hpp"

namespace vorlandine::vault::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vault-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    // The mode is changed before the iterator steps down, so a folder that a test closed to its
    // owner can be entered and emptied.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      ::chmod(it->path().c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

inline void put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline std::string get(const std::string& path) {
  // A missing file reads as empty text; exists tells the two apart.
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as present.
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A Plays folder, an app data folder and a vault state to open the one with the other.
struct VaultFixture {
  // Declared first because root and app are built from it; it is also destroyed last, after state.
  TempDir tmp;
  std::string root = tmp / "Plays";
  std::string app = tmp / "appdata";
  VaultState state;

  VaultFixture() {
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(app);
  }
  VaultRef open() {
    auto r = state.open(root, app);
    if (!r.ok()) throw std::runtime_error("open failed: " + r.error().text);
    return *state.current();
  }
  // Derived from the identity root has now, so root must exist when this is called.
  std::string journal() { return journal_dir_for(app, *file_identity(root)); }
  std::string at(const std::string& rel) const { return root + "/" + rel; }
};

}  // namespace vorlandine::vault::testing
