/*
 * Defines what a usage event may contain and how it is written for a report, and keeps the
 * counters that say when a copy last counted as active. Page input is checked by
 * decode_page_event, which reduces it to fixed words and ranges; push_event queues the result and
 * build_usage_body turns a batch into JSON. The counters are loaded from a small file, compared by
 * local day, week and month keys, moved forward with advance_counter and written back by
 * save_counters.
 */
#include "telemetry/usage.hpp"

#include "base/strict_json.hpp"
#include "telemetry/error_codes.hpp"
#include "platform/atomic_file.hpp"
#include "platform/fs_ops.hpp"
#include "platform/whole_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace vorlandine::telemetry {

namespace fs = std::filesystem;

std::string_view period_word(Period p) {
  switch (p) {
    case Period::day: return "day";
    case Period::week: return "week";
    case Period::month: return "month";
  }
  return "day";
}

std::string_view install_age_word(InstallAge a) {
  switch (a) {
    // The report says "new", which is a C++ keyword and so can't be the enumerator's own name.
    case InstallAge::fresh: return "new";
    case InstallAge::recent: return "recent";
    case InstallAge::earlier: return "earlier";
  }
  return "new";
}

std::string_view usage_name(UsageKind kind) {
  // Indexed by the enumerator's number, so the order must match UsageKind: a kind added there
  // needs its name at the same position here.
  static constexpr std::string_view names[] = {"app_launched", "play_opened",      "surface_shown", "pdf_exported",
                                               "format_saved", "update_installed", "error_shown",   "copy_active"};
  return names[static_cast<int>(kind)];
}

// Picks out only the fields that belong to the event's kind, so a value left in another field is
// not reported.
std::vector<std::pair<std::string, std::string>> report_properties(const UsageEvent& e) {
  switch (e.kind) {
    case UsageKind::app_launched:
    case UsageKind::format_saved: return {};
    case UsageKind::play_opened: return {{"plays", e.plays}};
    case UsageKind::surface_shown: return {{"surface", e.surface}};
    case UsageKind::pdf_exported: return {{"kind", e.pdf_kind}, {"format", e.format}};
    case UsageKind::update_installed: return {{"from", e.from}, {"to", e.to}};
    case UsageKind::error_shown: return {{"code", e.code}};
    case UsageKind::copy_active:
      return {{"period", std::string(period_word(e.period))}, {"installed", std::string(install_age_word(e.installed))}};
  }
  return {};
}

// ---- page events

namespace {

// The events a page may send. Launches, updates and copy_active are absent because the host
// records those itself.
const std::vector<std::string> kPageEventNames = {"play_opened", "surface_shown", "pdf_exported", "format_saved",
                                                  "error_shown"};
const std::vector<std::string> kSurfaces = {"script", "board", "outline", "cast", "changes", "format-designer"};
const std::vector<std::string> kPdfKinds = {"whole", "range", "sides"};

// Must agree with what decode_page_event reads: a field missing here is refused as unknown before
// its value is looked at. format_saved has none and takes the final return.
std::vector<std::string> fields_of(const std::string& name) {
  if (name == "play_opened") return {"playsInFolder"};
  if (name == "surface_shown") return {"surface"};
  if (name == "pdf_exported") return {"kind", "format"};
  if (name == "error_shown") return {"code"};
  return {};
}

std::string unknown_field(const std::string& key, const std::vector<std::string>& fields) {
  if (fields.empty()) return "unknown field `" + key + "`, there are no fields";
  if (fields.size() == 1) return "unknown field `" + key + "`, expected `" + fields[0] + "`";
  return decode_text::unknown_field(key, fields);
}

}  // namespace

// Sends a range instead of the exact count. 0 and 1 both give "1", 5 gives "2-5", 20 gives "6-20"
// and 21 gives "21+".
std::string plays_bucket(std::uint64_t n) {
  if (n < 2) return "1";
  if (n < 6) return "2-5";
  if (n < 21) return "6-20";
  return "21+";
}

UsageEvent decode_page_event(const Fields& f) {
  const std::string name = f.variant("name", kPageEventNames);
  const auto fields = fields_of(name);
  // All keys are checked before the event's own values are read, so an unknown field is reported
  // even when another field holds a bad value.
  for (const auto& [key, _] : f.json().items()) {
    if (key == "name") continue;
    if (std::find(fields.begin(), fields.end(), key) == fields.end())
      throw DecodeError(unknown_field(key, fields));
    (void)f.raw(key);  // refuses a repeated field
  }
  UsageEvent e;
  if (name == "play_opened") {
    e.kind = UsageKind::play_opened;
    std::uint64_t n = f.u64("playsInFolder");
    // The limit is 32 bits: 4294967295 is accepted and 4294967296 refused, although both end up in
    // the top range.
    if (n > 0xFFFFFFFFull) throw DecodeError("invalid value: integer `" + std::to_string(n) + "`, expected u32");
    e.plays = plays_bucket(n);
  } else if (name == "surface_shown") {
    e.kind = UsageKind::surface_shown;
    e.surface = f.variant("surface", kSurfaces);
  } else if (name == "pdf_exported") {
    e.kind = UsageKind::pdf_exported;
    e.pdf_kind = f.variant("kind", kPdfKinds);
    // The page's text is never kept: a writer's own format is only "user".
    e.format = builtin_format_name(f.text("format")).value_or("user");
  } else if (name == "format_saved") {
    e.kind = UsageKind::format_saved;
  } else {
    // Reached by elimination, so a name added to kPageEventNames needs its own branch above this
    // one.
    e.kind = UsageKind::error_shown;
    e.code = f.variant("code", error_codes());
  }
  return e;
}

const std::vector<std::string>& builtin_format_ids() {
  static const std::vector<std::string> ids = {"stage-uk",      "dg-modern",      "dg-musical",     "samuel-french",
                                               "sketch-comedy", "dg-traditional", "stage-us-modern"};
  return ids;
}

// Matches the whole id exactly and returns the list's own text, so a value that passes is one of
// the fixed ids.
std::optional<std::string> builtin_format_name(std::string_view id) {
  const auto& ids = builtin_format_ids();
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return *it;
}

// Accepts exactly three dot-separated numbers of one to four digits without leading zeros.
// "1.30.2" passes; "1.3" has too few parts, "01.3.0" a leading zero, and "1.3.0-beta.2" fails at
// "0-beta", which is six characters long.
std::optional<std::string> plain_version(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t j = text.find('.', i);
    std::string_view part = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (part.empty() || part.size() > 4 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    ++parts;
    if (j == std::string_view::npos) break;
    // After a final dot, i equals the text's length. substr allows that and gives an empty part,
    // so "1.3.0." is refused on the next turn.
    i = j + 1;
  }
  if (parts != 3) return std::nullopt;
  return std::string(text);
}

// ---- counters

namespace {

// Uses the machine's time zone, so days, weeks and months change at local midnight.
std::tm local_tm(UtcTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

std::string strftime_of(const std::tm& tm, const char* fmt) {
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

// Days since 1970-01-01 of a %Y-%m-%d text, or none.
std::optional<long> date_days(std::string_view s) {
  // The length is tested first, which keeps every index used below inside the text.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto n = [&](std::size_t at, std::size_t len, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, m, d;
  if (!n(0, 4, y) || !n(5, 2, m) || !n(8, 2, d) || m < 1 || m > 12 || d < 1) return std::nullopt;
  using namespace std::chrono;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // Catches days the month doesn't have: 2026-02-30 gets through the range checks above and stops
  // here.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd}.time_since_epoch().count();
}

}  // namespace

std::string local_date(UtcTime t) { return strftime_of(local_tm(t), "%Y-%m-%d"); }

// Names the period that holds t. Monday 2026-03-09 gives "2026-03-09", "2026-W11" and "2026-03".
// Fixed widths make text order match time order, which advance_counter relies on.
std::string period_key(Period period, UtcTime t) {
  std::tm tm = local_tm(t);
  switch (period) {
    case Period::day: return strftime_of(tm, "%Y-%m-%d");
    // %G is the year the ISO week belongs to, which can differ from the calendar year: 2027-01-01
    // falls in 2026-W53.
    case Period::week: return strftime_of(tm, "%G-W%V");
    case Period::month: return strftime_of(tm, "%Y-%m");
  }
  return {};
}

bool period_is_due(const Counted& c, Period period, UtcTime now) {
  const auto& member = period == Period::day ? c.day : period == Period::week ? c.week : c.month;
  return !member || *member != period_key(period, now);
}

InstallAge install_age(const Counted& c, UtcTime now) {
  auto today = date_days(local_date(now));
  auto first = date_days(c.first);
  // An unreadable first date counts as today, which makes the copy fresh.
  if (!first) first = today;
  // Whole local dates are compared, not hours. 6 days make 518400 s and are fresh, 7 make 604800
  // and are recent, 30 make 2592000 and are earlier.
  long d = (*today - *first) * 86400;
  if (d < 604800) return InstallAge::fresh;
  if (d < 2592000) return InstallAge::recent;
  return InstallAge::earlier;
}

// Compares the period of the event's own time with the current one. A daily event goes stale
// overnight, while a monthly one queued at the same moment holds until the month changes.
bool is_stale_copy_active(const QueuedEvent& e, UtcTime now) {
  if (e.event.kind != UsageKind::copy_active) return false;
  return period_key(e.event.period, e.at) != period_key(e.event.period, now);
}

std::string first_use_date(const fs::path& folder, UtcTime now) {
  const std::string today = local_date(now);
  auto born = vorlandine::fs().birth_time(folder.string());
  if (!born.ok()) return today;
  UtcTime made = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(*born));
  std::string date = local_date(made);
  // Caps a folder date that lies in the future at today; comparing the texts works because the
  // dates are zero-padded.
  return date > today ? today : date;
}

std::optional<Counted> parse_counters(std::string_view bytes) {
  auto parsed = parse_strict(bytes);
  if (!parsed || !parsed->duplicates.empty() || !parsed->value.is_object()) return std::nullopt;
  const Json& o = parsed->value;
  // Two levels of optional: the outer is empty for a value of the wrong type, the inner for a
  // missing or null one. A missing day is thus fine, while "day": 5 rejects the whole file.
  auto text = [&](const char* key) -> std::optional<std::optional<std::string>> {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return std::nullopt;
    return std::optional<std::string>(it->get<std::string>());
  };
  auto first = text("first");
  // The first date is required and must be a real date; the period keys only have to be text.
  if (!first || !*first || !date_days(**first)) return std::nullopt;
  auto day = text("day"), week = text("week"), month = text("month");
  if (!day || !week || !month) return std::nullopt;
  return Counted{**first, *day, *week, *month};
}

std::string counters_json(const Counted& c) {
  Json o = Json::object();
  o["first"] = c.first;
  if (c.day) o["day"] = *c.day;
  if (c.week) o["week"] = *c.week;
  if (c.month) o["month"] = *c.month;
  return o.dump();
}

Counted load_counters(const fs::path& path, const std::string& first) {
  if (auto read = read_whole_file(path.string()); read.ok())
    if (auto c = parse_counters(*read)) return *c;
  // Reached when the file can't be read or parsed: counting starts again from the given date, and
  // the file is replaced at once.
  Counted fresh{first, std::nullopt, std::nullopt, std::nullopt};
  save_counters(fresh, path);
  return fresh;
}

// Failures are ignored, so the counters in memory stay usable even when the disk refuses them.
void save_counters(const Counted& c, const fs::path& path) {
  if (!make_directories(path.parent_path().string()).ok()) return;
  (void)write_atomically(path, counters_json(c));
}

void advance_counter(Counted& c, Period period, UtcTime t) {
  std::string key = period_key(period, t);
  auto& member = period == Period::day ? c.day : period == Period::week ? c.week : c.month;
  // Moves forward only: with 2026-03-09 stored, an event from 2026-03-08 that is settled late
  // changes nothing.
  if (!member || key > *member) member = key;
}

// Makes room by dropping the oldest events, so the newest is always kept. It takes no lock; for
// Telemetry::events the caller must hold the state lock.
void push_event(std::vector<QueuedEvent>& queue, QueuedEvent e) {
  while (queue.size() >= kMaxQueuedEvents) queue.erase(queue.begin());
  queue.push_back(std::move(e));
}

std::string build_usage_body(const std::vector<QueuedEvent>& batch, const Stamp& stamp) {
  // nlohmann's plain json keeps object members in byte order of their keys.
  nlohmann::json events = nlohmann::json::array();
  for (const auto& q : batch) {
    // Created as an object so that an event without properties sends {} rather than null.
    nlohmann::json props = nlohmann::json::object();
    for (auto& [k, v] : report_properties(q.event)) props[k] = v;
    events.push_back({{"name", std::string(usage_name(q.event.kind))}, {"props", props}});
  }
  nlohmann::json body = {{"version", stamp.version}, {"platform", stamp.platform}, {"arch", stamp.arch},
                         {"os", stamp.os},           {"channel", stamp.channel},   {"events", events}};
  // By default, dump throws on invalid UTF-8; with replace, the bad bytes become the replacement
  // character and the batch can still be sent.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vorlandine::telemetry
