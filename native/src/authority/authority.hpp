#pragma once
// The folders the host has granted to the page. The page names a folder only by
// the handle of its grant; a plain path from the page opens nothing.

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine::authority {

struct FolderGrant {
  std::string handle;
  std::string path;
  nlohmann::ordered_json to_json() const;
};

// A grant, or the text the page is answered with.
struct GrantResult {
  std::optional<FolderGrant> grant;
  std::string error;
  bool ok() const { return grant.has_value(); }
};

inline constexpr const char* kNotAvailable = "the chosen folder is not available";
inline constexpr const char* kUnknownHandle = "choose this folder in Vorlandine before opening it";
inline constexpr const char* kOutsideChosen = "that folder is outside the chosen folder";

// Grants only grow, for the life of the process.
class Authority {
 public:
  GrantResult grant_folder(const std::string& path);
  // The granted path, or nullopt for a handle never granted here.
  std::optional<std::string> granted_path(std::string_view handle) const;
  GrantResult grant_folder_below(std::string_view handle, std::string_view relative);
  bool is_granted_folder(const std::string& path) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string, std::less<>> grants_;
};

// Whether `path` (already canonical) is one of `folders` or inside one.
bool inside_any_folder(const std::vector<std::optional<std::string>>& folders, const std::string& path);

// 32 lower-case hexadecimal digits from a keyed SipHash-1-3 with per-thread keys.
std::string new_grant_handle();

// Keyed SipHash-c-d of the bytes; grants use 1-3.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, const unsigned char* data,
                      std::size_t len);
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const unsigned char* data, std::size_t len);

// Joins `relative` under `base` name by name: "." skipped, "/" and "\" separate,
// a root, a drive, a share or ".." escapes, an existing link on the way is refused.
// Answers the joined path, or the refusal with `label` in its slot.
struct JoinResult {
  std::string path;
  std::string error;
  bool ok() const { return error.empty(); }
};
JoinResult join_inside(const std::string& base, std::string_view relative, std::string_view label);

}  // namespace vorlandine::authority
