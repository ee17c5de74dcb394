#pragma once
// The saved folder handle: "id:", the folder's device and inode in lower-case
// hexadecimal joined by "-", ":" and its path. It still resolves only while a
// folder of that identity is found at that path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlandine::folder_access {

struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> folder_identity(const std::string& path);  // follows links; folders only
std::string identity_text(const Identity& id);

// None when the folder's identity cannot be read.
std::optional<std::string> make_bookmark(const std::string& path);

struct ParsedBookmark {
  Identity identity;
  std::string path;
};
std::optional<ParsedBookmark> parse_bookmark(std::string_view text);

// The bookmark's path when it parses and a folder with its identity is there today.
std::optional<std::string> resolve_bookmark(std::string_view text);

}  // namespace vorlandine::folder_access
