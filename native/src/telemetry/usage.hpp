#pragma once
// Usage events: anonymous counts of what happened, the page's events as the host
// accepts them, the copy_active counters of active.json and the JSON of a batch.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fields.hpp"

namespace vorlandine::telemetry {

using UtcTime = std::chrono::system_clock::time_point;

enum class Period { day, week, month };
enum class InstallAge { fresh, recent, earlier };  // written "new", "recent", "earlier"

std::string_view period_word(Period p);
std::string_view install_age_word(InstallAge a);

// The eight kinds, in the order of the name table.
enum class UsageKind { app_launched, play_opened, surface_shown, pdf_exported, format_saved, update_installed,
                       error_shown, copy_active };

struct UsageEvent {
  UsageKind kind = UsageKind::app_launched;
  std::string plays;    // play_opened: "1", "2-5", "6-20", "21+"
  std::string surface;  // surface_shown
  std::string pdf_kind; // pdf_exported: "whole", "range", "sides"
  std::string format;   // pdf_exported: a built-in format id or "user"
  std::string from, to; // update_installed
  std::string code;     // error_shown
  Period period = Period::day;           // copy_active
  InstallAge installed = InstallAge::fresh;  // copy_active
  bool operator==(const UsageEvent&) const = default;
};

std::string_view usage_name(UsageKind kind);
// The event's report properties, in order.
std::vector<std::pair<std::string, std::string>> report_properties(const UsageEvent& e);

struct QueuedEvent {
  UsageEvent event;
  UtcTime at;
};

// ---- the page's events

// Decodes telemetry_record's `event`; throws DecodeError with the refusal.
UsageEvent decode_page_event(const Fields& f);
std::string plays_bucket(std::uint64_t plays_in_folder);
const std::vector<std::string>& builtin_format_ids();
std::optional<std::string> builtin_format_name(std::string_view id);
std::optional<std::string> plain_version(std::string_view text);

// ---- copy_active counters (active.json)

struct Counted {
  std::string first;  // %Y-%m-%d, local
  std::optional<std::string> day, week, month;
  bool operator==(const Counted&) const = default;
};

std::string period_key(Period period, UtcTime t);  // in local time
bool period_is_due(const Counted& c, Period period, UtcTime now);
InstallAge install_age(const Counted& c, UtcTime now);
bool is_stale_copy_active(const QueuedEvent& e, UtcTime now);
std::string local_date(UtcTime t);  // %Y-%m-%d
// The local date the data folder was made, never later than today.
std::string first_use_date(const std::filesystem::path& folder, UtcTime now);
std::optional<Counted> parse_counters(std::string_view bytes);
std::string counters_json(const Counted& c);
Counted load_counters(const std::filesystem::path& path, const std::string& first);
void save_counters(const Counted& c, const std::filesystem::path& path);
void advance_counter(Counted& c, Period period, UtcTime t);

inline constexpr std::size_t kMaxQueuedEvents = 100;
void push_event(std::vector<QueuedEvent>& queue, QueuedEvent e);

// ---- the batch as sent

struct Stamp {
  std::string version, platform, arch, os, channel;
};
std::string build_usage_body(const std::vector<QueuedEvent>& batch, const Stamp& stamp);

}  // namespace vorlandine::telemetry
