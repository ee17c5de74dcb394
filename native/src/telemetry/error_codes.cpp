/*
 * Keeps a small local log of error codes in a JSON file and parses the times it stores. An append
 * runs under an in-process mutex and then a lock file shared between processes; it reads the log
 * back, merges or adds one entry, trims the oldest and replaces the file. Reading is strict:
 * damage to the structure empties the whole result, while an unlisted code or a time in another
 * form drops just its own entry. The time parser accepts more forms than the log does, and other
 * code uses it for the age of crash records.
 */
#include "telemetry/error_codes.hpp"

#include "base/json_fields.hpp"
#include "base/strict_json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/shared_lock_file.hpp"
#include "platform/whole_file.hpp"
#include "telemetry/crash_record.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

namespace vorlandine::telemetry {

namespace fs = std::filesystem;

const std::vector<std::string>& error_codes() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> codes = {
      "E-BOOT",           "E-FOLDER-OPEN",      "E-FOLDER-REFUSED",  "E-FOLDER-ACCESS",   "E-ICLOUD",
      "E-PLAY-OPEN",      "E-PLAY-MISSING",     "E-PLAY-CREATE",     "E-SAVE",            "E-SAVE-LOCKED",
      "E-SAVE-PERMISSION", "E-SAVE-NOT-ALLOWED", "E-SAVE-DISK-FULL", "E-SAVE-READ-ONLY",  "E-SAVE-FOLDER-GONE",
      "E-SAVE-UNREACHABLE", "E-CHANGED-ON-DISK", "E-VERSIONS",       "E-BINDER",          "E-ACTION-STALE",
      "E-VAULT-READ",     "E-VAULT-PERMISSION", "E-EXPORT-PDF",      "E-EXPORT-FONT",     "E-PRINT",
      "E-FORMAT-READ",    "E-FORMAT-IMPORT",    "E-FORMAT-EXPORT",   "E-FORMAT-SAVE",     "E-FORMAT-TRASH",
      "E-FORMATS-FOLDER", "E-REVEAL",           "E-FINDER-OPEN",     "E-UPDATE-RESTART",  "E-WATCH",
      "E-WORKSPACE",      "E-OTHER"};
  return codes;
}

// A linear search for the whole text, case included: "E-SAVE" is found, "e-save" and "E-SAVE-" are
// not.
std::optional<std::string> parse_error_code(std::string_view text) {
  const auto& codes = error_codes();
  auto it = std::find(codes.begin(), codes.end(), text);
  if (it == codes.end()) return std::nullopt;
  return *it;
}

namespace {

std::mutex g_append_mu;

// Reads exactly `n` digits from `at`. On false, `out` may hold a partial number, so callers give
// up at once.
bool num(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Counts days from 1970-01-01 in 400-year eras of 146097 days. For 1970-01-01 itself the year
// becomes 1969, so era 4, year of era 369, day of year 306 and day of era 135080: 584388 + 135080
// - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March here, which puts the leap day at the end; January and February belong to
  // the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

// The length of 20 with 'T' and 'Z' in place shuts out fractions, offsets and lower-case letters;
// the parser then checks the digits and ranges.
bool is_written_time(std::string_view s) {
  return s.size() == 20 && s[10] == 'T' && s[19] == 'Z' && parse_rfc3339(s).has_value();
}

std::optional<std::int64_t> parse_rfc3339(std::string_view s) {
  int y, mo, d, h, mi, se;
  // The length test comes first because the separators up to s[16] are indexed without further
  // checks.
  if (s.size() < 20 || !num(s, 0, 4, y) || s[4] != '-' || !num(s, 5, 2, mo) || s[7] != '-' || !num(s, 8, 2, d))
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!num(s, 11, 2, h) || s[13] != ':' || !num(s, 14, 2, mi) || s[16] != ':' || !num(s, 17, 2, se))
    return std::nullopt;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12) return std::nullopt;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = mo == 2 && leap ? 29 : mdays[mo - 1];
  // Second 60 is let through for leap seconds.
  if (d < 1 || d > dim || h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == i + 1) return std::nullopt;
    i = j;
  }
  std::int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    if (i + 1 != s.size()) return std::nullopt;
  } else {
    int oh, om;
    // This length test also stops a text with no zone at all before s[i] is read past its end.
    if (i + 6 != s.size() || (s[i] != '+' && s[i] != '-') || !num(s, i + 1, 2, oh) || s[i + 3] != ':' ||
        !num(s, i + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    // Local time minus offset is UTC: 01:00:00+01:00 has offset 3600 and comes out as 00:00:00Z.
    offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
  }
  // A leap second counts as second 59, so 23:59:60 and 23:59:59 give the same result.
  return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 +
         std::min(se, 59) - offset;
}

std::vector<Entry> read_error_log(const fs::path& path) {
  // Fifty entries of the written form come nowhere near this.
  auto read = read_whole_file(path.string(), 65536);
  if (!read.ok()) return {};
  auto parsed = parse_strict(*read);
  // An unreadable file or a top level that is no array gives an empty log, and the next append
  // starts afresh.
  if (!parsed || !parsed->value.is_array()) return {};
  std::vector<Entry> out;
  for (const auto& item : parsed->value) {
    if (!item.is_object()) return {};
    auto code = item.find("code");
    auto at = item.find("at");
    if (code == item.end() || at == item.end() || !code->is_string() || !at->is_string()) return {};
    Entry e{code->get<std::string>(), at->get<std::string>(), 1};
    if (auto count = item.find("count"); count != item.end()) {
      // A bad count rejects the whole log, unlike a count of 0, which loses only its entry. A
      // missing count stays at 1.
      if (!count->is_number_unsigned() ||
          count->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return {};
      e.count = static_cast<std::uint32_t>(count->get<std::uint64_t>());
    }
    // Only what append_error_code writes: a code of the list, a time in its one form.
    if (parse_error_code(e.code) && is_written_time(e.at) && e.count >= 1) out.push_back(std::move(e));
  }
  return out;
}

std::string error_log_json(const std::vector<Entry>& entries) {
  Json list = Json::array();
  for (const auto& e : entries) {
    Json o = Json::object();
    o["code"] = e.code;
    o["at"] = e.at;
    o["count"] = e.count;
    list.push_back(std::move(o));
  }
  return list.dump(2);
}

std::optional<std::string> append_error_code(const fs::path& path, std::string_view code,
                                             std::chrono::system_clock::time_point now) {
  // Held through reading, changing and writing; otherwise two threads could start from the same
  // log and one entry would be lost.
  std::lock_guard lock(g_append_mu);
  // The folder must exist before the lock is taken, as the lock file lies in it.
  auto made = make_directories(path.parent_path().string());
  if (!made.ok()) return io_error_text("the error log's folder could not be made", made.error().code);
  // Every copy of the program appends under this one lock file beside the log.
  auto across = take_shared_file_lock((path.parent_path() / "error-codes.lock").string());
  if (!across.ok()) return io_error_text("the error log could not be locked", across.error().code);
  auto log = read_error_log(path);
  const std::string at = format_at(now);
  const auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  bool merged = false;
  if (!log.empty() && log.back().code == code) {
    // Measured from the latest showing, whose time is then moved forward: showings at 0, 50 and
    // 100 seconds all merge into one entry.
    if (auto last = parse_rfc3339(log.back().at); last && now_s - *last < 60) {
      // The count stops at its maximum rather than wrapping to 0, which the reader would discard.
      if (log.back().count < std::numeric_limits<std::uint32_t>::max()) ++log.back().count;
      log.back().at = at;
      merged = true;
    }
  }
  if (!merged) log.push_back(Entry{std::string(code), at, 1});
  // Drops from the front, where the oldest are: 51 entries lose one.
  if (log.size() > kErrorLogEntries) log.erase(log.begin(), log.end() - kErrorLogEntries);
  return write_atomically(path, error_log_json(log));
}

}  // namespace vorlandine::telemetry
