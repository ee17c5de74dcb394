#pragma once
// Error codes: what outlives an error the writer saw. A sentence names plays and
// folders; the local log, the diagnostics and the usage reports keep only the code.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine::telemetry {

// The 37 codes, in the page's order.
const std::vector<std::string>& error_codes();
// The code whose text is exactly `text`.
std::optional<std::string> parse_error_code(std::string_view text);

struct Entry {
  std::string code;
  std::string at;  // 2026-03-01T09:15:02Z
  std::uint32_t count = 1;
  bool operator==(const Entry&) const = default;
};

inline constexpr std::size_t kErrorLogEntries = 50;

// Oldest first, without entries whose code is not on the list; never fails.
// "2026-03-01T12:00:20Z": UTC to the whole second, the one form the log and crash records write.
bool is_written_time(std::string_view s);

std::vector<Entry> read_error_log(const std::filesystem::path& path);
// One more showing of `code` at `now`; the failure's text when the file could not be written.
std::optional<std::string> append_error_code(const std::filesystem::path& path, std::string_view code,
                                             std::chrono::system_clock::time_point now);
// The log as its file holds it: two-space indent, no line break at the end.
std::string error_log_json(const std::vector<Entry>& entries);

// Seconds since the epoch of an RFC 3339 time (any offset), or none.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

}  // namespace vorlandine::telemetry
