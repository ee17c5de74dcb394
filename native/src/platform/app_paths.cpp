#include "platform/app_paths.hpp"

#include "base/version.hpp"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vorlandine {

namespace {

// XDG says relative values are invalid and must be ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || v[0] != '/') return std::nullopt;
  return std::filesystem::path(v);
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback_below_home) {
  auto base = absolute_env(variable);
  if (!base) {
    auto home = home_dir();
    if (!home) return std::nullopt;
    base = *home / fallback_below_home;
  }
  return *base / std::string(kIdentifier);
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  // A HOME that is set is the answer, even when it is unusable; the password
  // database only stands in for a HOME that is not set at all.
  if (std::getenv("HOME")) return absolute_env("HOME");
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::string user_cache_dir() { return g_get_user_cache_dir(); }

std::optional<std::filesystem::path> app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> local_app_data_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace vorlandine
