#pragma once
// Path forms: the Windows forms as plain text rules (so a Windows back end can
// use them), the canonical form of this system, and folder handles that name a
// folder by identity as well as by path.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/io_error.hpp"

namespace vorlandine::long_path {

std::u16string utf16_of(const std::string& utf8);

// NUL-terminated UTF-16 for a system call; a drive path written with "\" takes "\\?\".
Result<std::u16string> to_wide_path(const std::string& path);
// "\\?\" (or "\\?\UNC\") form for paths longer than 247 UTF-16 units.
std::string to_long_path(const std::string& path);
// Drops the verbatim prefix wherever the shorter path names the same thing.
std::string normalize_path(const std::string& path);
bool is_reserved_device_name(const std::string& name);
// Links resolved, then normalize_path.
Result<std::string> normalize_os_path(const std::string& path);
bool same_path(const std::string& normalized_folder, const std::string& path);

// "id:<device hex>-<inode hex>:<path>"
std::optional<std::string> folder_handle(const std::string& folder);
struct ParsedHandle {
  std::string path;
  std::string handle;
};
std::optional<ParsedHandle> parse_folder_handle(const std::string& handle);

std::vector<std::string> component_texts(const std::string& path);
std::vector<std::string> entry_names(const std::string& folder);
// The canonical paths named by the members' "path", in member-name order.
std::vector<std::string> account_paths(const std::string& json_object_text);
// Drive letters A to Z (bit 0 is A) whose bit is set, each probe's folders in order.
std::vector<std::string> drive_cloud_roots(
    std::uint32_t mask, const std::function<std::vector<std::string>(char drive)>& probe);

}  // namespace vorlandine::long_path
