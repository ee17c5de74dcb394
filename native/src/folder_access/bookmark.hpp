#pragma once
// The saved folder handle: the engine's folder handle ("id:<device>-<inode>:<path>").
// It still resolves only while a folder of that identity is found at that path.

#include <optional>
#include <string>
#include <string_view>

namespace vorlandine::folder_access {

// None when the path is not a folder or its identity cannot be read.
std::optional<std::string> make_bookmark(const std::string& path);

// The bookmark's path when it parses and a folder with its identity is there today.
std::optional<std::string> resolve_bookmark(std::string_view text);

}  // namespace vorlandine::folder_access
