#pragma once
// The play's own folder in app data, <app data>/plays/<playId>: versions,
// recovery snapshots and the page's keyed store files. Nothing in it is the
// writer's canonical text; the page's store may not touch versions or recovery.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_store/store_dir.hpp"

namespace vorlandine::play_store {

inline constexpr const char* kLabel = "store";
inline constexpr const char* kInvalidPlayId = "invalid play id";
inline constexpr const char* kNoAppData = "unknown path";
inline constexpr const char* kReservedName = "path names the store's own versions or recovery words";

// 1 to 64 characters, each an ASCII letter, a digit, "-" or "_".
bool is_store_id(std::string_view id);

// Temporaries older than this in a play's store are what a killed write left.
inline constexpr std::int64_t kLeftoverAgeMs = 60'000;

// The play's folder; nothing is made until something is written into it. The
// first time in a process, the temporaries that killed writes left there go.
Result<app_store::StoreDir> play_store_dir(const std::optional<std::string>& app_data, std::string_view play_id);

// A name of the page's store: "." or nothing, and a first name of versions,
// recovery or recovery-owners, are refused.
Result<std::vector<std::string>> store_names(std::string_view rel);

// Null when the name is refused, nothing is there, or the bytes are not UTF-8.
Result<std::optional<std::string>> store_read(const app_store::StoreDir& dir, std::string_view rel);
Status store_write(const app_store::StoreDir& dir, std::string_view rel, std::string_view content);
Status store_remove(const app_store::StoreDir& dir, std::string_view rel);

// The entry names of a folder of the play's store, sorted by bytes; none when
// it is missing or not a folder; names that are not UTF-8 read with U+FFFD.
Result<std::vector<std::string>> list_store_names(const app_store::StoreDir& dir, const std::vector<std::string>& folder);

}  // namespace vorlandine::play_store
