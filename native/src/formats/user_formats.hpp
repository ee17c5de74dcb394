#pragma once
// The writer's own play formats: one JSON file each in the formats folder of
// app data. The host keeps bytes; what a format means is the page's to judge.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_store/store_dir.hpp"

namespace vorlandine::formats {

inline constexpr const char* kNoFormatsFolder = "the app has no formats folder";
inline constexpr const char* kTooLarge = "that file is too large to be a format";
inline constexpr const char* kNotObject = "a format file is a JSON object";
inline constexpr std::uint64_t kMaxFormatBytes = 1'048'576;
// The most the formats listed at once hold together.
inline constexpr std::uint64_t kMaxFormatListBytes = 32 * kMaxFormatBytes;

struct UserFormatFile {
  std::string file_name;
  std::string content;
};

// 6 to 255 bytes, ending ".json", not beginning with ".", no NUL, "/" or "\",
// and no drive prefix: one bare name.
bool is_format_file_name(std::string_view name);
std::string name_error(std::string_view name);  // "\"x\" is not a format file name"
// None when the text is a JSON object; else the error's words.
std::optional<std::string> check_format_content(std::string_view content);

// <app data>/formats; none without app data.
std::optional<app_store::StoreDir> formats_dir(const std::optional<std::string>& app_data);

// Never fails: what cannot be read is left out.
std::vector<UserFormatFile> list_user_formats(const std::optional<std::string>& app_data);
// None on success, else the error text.
std::optional<std::string> save_user_format(const std::optional<std::string>& app_data, std::string_view name,
                                            std::string_view content);
std::optional<std::string> trash_user_format(const std::optional<std::string>& app_data, std::string_view name);
// A chosen file read for import, at most kMaxFormatBytes; the content is not checked.
Result<UserFormatFile> read_format_import(const std::string& path);

// At most `limit` characters; control characters and <>:"/\|?* become a blank.
std::string sanitize_file_name(std::string_view text, std::size_t limit);

}  // namespace vorlandine::formats
