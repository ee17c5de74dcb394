#pragma once
// Crash records: one small JSON file per crash in the crashes folder of app
// data. A record holds no message, no path and no words of the writer: a name
// from a closed list, the build, the system, the time and filtered frames.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorlandine::telemetry {

enum class CrashKind { native_panic, page_error };

inline constexpr std::string_view kNativePanicName = "NativePanic";
inline constexpr std::size_t kMaxRecordFiles = 20;
inline constexpr std::size_t kMaxRecordBytes = 65536;

struct Frame {
  std::optional<std::string> function;
  std::optional<std::uint64_t> lineno;
  std::optional<std::uint64_t> colno;
  bool operator==(const Frame&) const = default;
};

struct CrashRecord {
  std::string id;
  CrashKind kind = CrashKind::native_panic;
  std::string name;
  std::string version;
  std::string os;
  std::string arch;
  std::vector<Frame> frames;
  std::string at;
  bool operator==(const CrashRecord&) const = default;
};

const std::vector<std::string>& page_error_names();
std::string_view kind_id(CrashKind kind);  // "native_panic", "page_error"

std::string random_uuid_v4();
std::string first_three_dot_parts(std::string_view text);
// This system's version as the records carry it: the kernel release's first
// three numbers ("6.1.0"); empty when unknown.
std::string os_version_text();
std::string format_at(std::chrono::system_clock::time_point t);  // 2026-03-01T09:15:02Z

CrashRecord new_crash_record(CrashKind kind, std::string name, std::vector<Frame> frames, std::string version,
                             std::string_view os_text, std::string arch, std::chrono::system_clock::time_point now);

// The system part of the validity test: Windows' "10.0.<build>" form and this
// platform's three-number form; records use the form of the build's platform.
bool windows_os_is_valid(std::string_view os);
bool linux_os_is_valid(std::string_view os);
bool os_is_valid(std::string_view os);

bool version_is_valid(std::string_view version);
bool native_function_is_valid(std::string_view function);
bool crash_record_is_valid(const CrashRecord& record);

std::string record_json(const CrashRecord& record);  // compact, keys in order
std::string record_file_name(const CrashRecord& record);
std::optional<CrashRecord> parse_crash_record(std::string_view bytes);

// The written file's path, or the failure's text ("Invalid stack record").
std::variant<std::filesystem::path, std::string> write_crash_record(const std::filesystem::path& folder,
                                                                    const CrashRecord& record);
void prune_crash_files(const std::filesystem::path& folder);
std::vector<std::filesystem::path> list_crash_files(const std::filesystem::path& folder);
std::optional<std::pair<std::filesystem::path, CrashRecord>> read_crash_record(const std::filesystem::path& file);
// Newest first, from at most the 20 newest files.
std::vector<std::pair<std::filesystem::path, CrashRecord>> newest_crash_records(const std::filesystem::path& folder);

}  // namespace vorlandine::telemetry
