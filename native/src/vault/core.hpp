#pragma once
// Primitives every part of the vault engine shares: content hashes, path keys,
// resolving a play-relative path inside a folder, file identity, temporary names.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"

namespace vorlandine::vault {

// A file's identity and its text form, and UTF-8 made whole, from the layers below.
using vorlandine::FileIdentity;
using vorlandine::file_identity;
using vorlandine::identity_text;
using text::is_valid_utf8;
using text::utf8_lossy;

struct ReadResult {
  std::string content;
  std::string hash;
};

// "sha256:" + 64 lower-case hex digits of the bytes.
std::string content_hash(std::string_view bytes);
// The content hash of a file, read in pieces (files of any size).
Result<std::string> file_content_hash(const std::string& path);
std::string sha256_hex(std::string_view bytes);
std::string digest_hex(const std::array<std::uint8_t, 32>& digest);

// NFC, trailing "/" removed, full lower-casing, NFC again; ill-formed UTF-8 becomes U+FFFD.
std::string path_key(std::string_view path);
bool differs_only_in_case(std::string_view a, std::string_view b);

// Every "\" taken as a separator too; ".." or a root or a drive prefix escapes,
// an existing link on the way is refused, and so is a path past kMaxRelativePath.
// An empty relative path gives the base.
inline constexpr std::size_t kMaxRelativePath = 4096;
Result<std::string> resolve_inside(const std::string& base, std::string_view relative,
                                   std::string_view label);
// `path` is `folder` or lies inside it (both resolved, compared by components).
bool is_within(const std::string& path, const std::string& folder);
std::string relative_text(const std::string& root, const std::string& path);

std::string unique_suffix();
std::string temp_base_name(const std::string& path);
std::string temp_path_for(const std::string& target);  // "<dir>/." + base + "." + suffix + ".tmp"

// Path helpers (POSIX form).
std::string join_path(const std::string& dir, std::string_view name);
std::string parent_of(const std::string& path);  // "" when none
std::string last_name(const std::string& path);  // "" when none

// An undownloaded iCloud file: nothing at the path, ".<name>.icloud" beside it.
bool is_icloud_placeholder(const std::string& path);
inline constexpr const char* kIcloudRefusal =
    "This file is in iCloud and has not finished downloading yet.";
Status refuse_icloud_placeholder(const std::string& path);

}  // namespace vorlandine::vault

namespace vorlandine::vault {
std::string nfc_text(std::string_view s);
}
