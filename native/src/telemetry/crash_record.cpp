/*
 * Builds, checks, stores and reads back crash records, each kept as one JSON file in a folder.
 * new_crash_record fills a record without judging it, and write_crash_record refuses one that
 * crash_record_is_valid rejects before it touches the disk. Reading applies the same check after a
 * strict parse, so a file changed on disk is held to the same rules. File names begin with the
 * record's time, which lets a sort by name stand for age both when old files are pruned and when
 * the newest are read.
 */
#include "telemetry/crash_record.hpp"

#include "platform/whole_file.hpp"

#include "platform/atomic_file.hpp"
#include "base/json_fields.hpp"
#include "base/strict_json.hpp"

#include "platform/process.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

namespace vorlandine::telemetry {

namespace fs = std::filesystem;

// A page error whose name is not listed here makes the whole record invalid, so a name can never
// carry free text from a page.
const std::vector<std::string>& page_error_names() {
  static const std::vector<std::string> names = {
      "Error",         "TypeError",         "RangeError",        "SyntaxError",        "ReferenceError",
      "EvalError",     "URIError",          "AggregateError",    "InternalError",      "UnhandledRejection",
      "PageError",     "AbortError",        "DataCloneError",    "InvalidStateError",  "NotFoundError",
      "NotAllowedError", "NotSupportedError", "SecurityError",   "QuotaExceededError", "NetworkError",
      "TimeoutError",  "InvalidCharacterError", "HierarchyRequestError", "IndexSizeError"};
  return names;
}

// These words are stored in the files and compared again by parse_crash_record. Changing one makes
// records already on disk unreadable.
std::string_view kind_id(CrashKind kind) { return kind == CrashKind::native_panic ? "native_panic" : "page_error"; }

std::string random_uuid_v4() {
  unsigned char b[16];
  platform::random_bytes(b, sizeof b);
  // The version and variant bits are forced in, because is_uuid_v4 tests the digits they produce.
  // A random 0xAB in byte 6 becomes 0x4B, whose "4" lands at position 14, and 0xFF in byte 8
  // becomes 0xBF, whose "b" lands at position 19.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0xF];
  }
  return out;
}

// Cuts at the third dot and never pads: "10.0.19045.3803" gives "10.0.19045", while "6.8" stays
// "6.8".
std::string first_three_dot_parts(std::string_view text) {
  std::string out;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 3) {
    std::size_t j = text.find('.', i);
    std::string_view part = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (parts) out += '.';
    out.append(part);
    ++parts;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

std::string os_version_text() {
  std::string release = platform::kernel_release();
  std::size_t end = 0;
  while (end < release.size() && ((release[end] >= '0' && release[end] <= '9') || release[end] == '.')) ++end;
  // Only the leading digits and dots are used, so "6.8.0-45-generic" becomes "6.8.0". The suffix
  // would fail linux_os_is_valid.
  return first_three_dot_parts(release.substr(0, end));
}

// Always UTC, in whole seconds and of a fixed width for four-digit years. record_file_name depends
// on this for names that sort by time.
std::string format_at(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

CrashRecord new_crash_record(CrashKind kind, std::string name, std::vector<Frame> frames, std::string version,
                             std::string_view os_text, std::string arch, std::chrono::system_clock::time_point now) {
  CrashRecord r;
  r.id = random_uuid_v4();
  r.kind = kind;
  r.name = std::move(name);
  r.version = std::move(version);
  r.os = first_three_dot_parts(os_text);
  r.arch = std::move(arch);
  r.frames = std::move(frames);
  r.at = format_at(now);
  return r;
}

namespace {

// A lone "0" passes but "07" does not. min must be at least 1 while leading zeros are refused,
// because s[0] is read.
bool digits(std::string_view s, std::size_t min, std::size_t max, bool no_leading_zero = true) {
  if (s.size() < min || s.size() > max) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return !no_leading_zero || s.size() == 1 || s[0] != '0';
}

// Empty pieces are kept, so "1..2" gives three parts and an empty text gives one. Callers can then
// reject stray dots by counting parts and checking their digits. The views point into s and must
// not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = s.find(sep, i);
    out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) return out;
    i = j + 1;
  }
}

bool is_uuid_v4(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = id[i];
    // Only lower-case hex is accepted, which is what random_uuid_v4 writes.
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

// m must already be known to be 1 to 12, since it indexes the table. By the century rule 1900 has
// no 29 February and 2000 has one.
int days_in_month(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : d[m - 1];
}

bool is_rfc3339(std::string_view s) {
  // Checks its own bounds, so a short text fails here instead of being read past its end.
  auto num = [&](std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se;
  // The size is tested before any separator is indexed. 20 is the shortest full form, 19
  // characters of date and time plus "Z".
  if (!num(0, 4, y) || s.size() < 20 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d)) return false;
  if (s[10] != 'T' && s[10] != 't') return false;
  if (!num(11, 2, h) || s[13] != ':' || !num(14, 2, mi) || s[16] != ':' || !num(17, 2, se)) return false;
  // The month is checked before days_in_month uses it. Second 60 is allowed for leap seconds.
  if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || se > 60) return false;
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == i + 1) return false;
    i = j;
  }
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) return i + 1 == s.size();
  int oh, om;
  // The size test comes first and makes the reads after it fall inside the text. With no fraction
  // i is 19, so an offset such as +02:00 needs exactly 25 characters.
  if (i + 6 != s.size() || (s[i] != '+' && s[i] != '-') || !num(i + 1, 2, oh) || s[i + 3] != ':' || !num(i + 4, 2, om)) {
    return false;
  }
  return oh <= 23 && om <= 59;
}

// A missing number counts as out of range, so callers must test an optional field for presence
// first.
bool in_range(const std::optional<std::uint64_t>& n) { return n && *n >= 1 && *n <= 10'000'000; }

}  // namespace

bool windows_os_is_valid(std::string_view os) {
  if (os.size() < 5 || os.size() > 11 || os.substr(0, 5) != "10.0.") return false;
  std::string_view build = os.substr(5);
  // digits runs first and limits the text to six digits, so stoul can neither throw nor overflow.
  // 10.0.19045 passes and 10.0.19044 does not.
  return digits(build, 5, 6) && std::stoul(std::string(build)) >= 19045;
}

// Exactly three parts are needed: "6.8.0" passes, "6.8" and "6.08.1" do not.
bool linux_os_is_valid(std::string_view os) {
  auto parts = split(os, '.');
  return parts.size() == 3 && digits(parts[0], 1, 4) && digits(parts[1], 1, 4) && digits(parts[2], 1, 6);
}

bool os_is_valid(std::string_view os) {
#ifdef _WIN32
  return windows_os_is_valid(os);
#else
  return linux_os_is_valid(os);
#endif
}

// "1.2.0" and "1.2.0-beta.3" pass. "1.2.0-beta" lacks its number, "1.2.0-rc.1" has an unknown
// label and "01.2.0" has a leading zero, so all three fail. Without a dash the first split covers
// the whole text.
bool version_is_valid(std::string_view v) {
  auto dash = v.find('-');
  auto core = split(v.substr(0, dash), '.');
  if (core.size() != 3 || !digits(core[0], 1, 4) || !digits(core[1], 1, 4) || !digits(core[2], 1, 4)) return false;
  if (dash == std::string_view::npos) return true;
  auto pre = split(v.substr(dash + 1), '.');
  return pre.size() == 2 && (pre[0] == "beta" || pre[0] == "alpha") && digits(pre[1], 1, 9);
}

bool native_function_is_valid(std::string_view f) {
  // Slash, backslash, dot and quotes are absent from this set, so a name with a file path in it is
  // refused. Together with the need for "::", "app::run" passes and "main" does not.
  static constexpr std::string_view extra = "_:<>, &[](){}#;!?=-";
  if (f.empty() || f.size() > 256 || f.find("::") == std::string_view::npos) return false;
  return std::all_of(f.begin(), f.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
  });
}

// Applied before writing, after reading and before an envelope is built, so a change here also
// decides which stored files are still accepted.
bool crash_record_is_valid(const CrashRecord& r) {
  if (!is_uuid_v4(r.id) || !version_is_valid(r.version) || !os_is_valid(r.os)) return false;
  if (r.arch != "x86_64" && r.arch != "aarch64") return false;
  if (!is_rfc3339(r.at)) return false;
  const auto& names = page_error_names();
  if (r.kind == CrashKind::page_error ? std::find(names.begin(), names.end(), r.name) == names.end()
                                      : r.name != kNativePanicName) {
    return false;
  }
  if (r.frames.empty() || r.frames.size() > 64) return false;
  for (const auto& f : r.frames) {
    if (r.kind == CrashKind::page_error) {
      // A page frame must have a line and may not name a function. A native frame needs at least
      // one of the two.
      if (f.function || !in_range(f.lineno) || (f.colno && !in_range(f.colno))) return false;
    } else {
      if (!f.function && !f.lineno) return false;
      if (f.function && !native_function_is_valid(*f.function)) return false;
      if ((f.lineno && !in_range(f.lineno)) || (f.colno && !in_range(f.colno))) return false;
    }
  }
  return true;
}

std::string record_json(const CrashRecord& r) {
  Json frames = Json::array();
  for (const auto& f : r.frames) {
    Json j = Json::object();
    // Absent values are left out rather than written as null.
    if (f.function) j["function"] = *f.function;
    if (f.lineno) j["lineno"] = *f.lineno;
    if (f.colno) j["colno"] = *f.colno;
    frames.push_back(j);
  }
  Json j = Json::object();
  j["id"] = r.id;
  j["kind"] = kind_id(r.kind);
  j["name"] = r.name;
  j["version"] = r.version;
  j["os"] = r.os;
  j["arch"] = r.arch;
  j["frames"] = frames;
  j["at"] = r.at;
  return j.dump();
}

std::string record_file_name(const CrashRecord& r) {
  std::string at = r.at;
  // The colons go because Windows does not allow them in file names, so a time of 10:20:30 appears
  // as 102030.
  at.erase(std::remove(at.begin(), at.end(), ':'), at.end());
  return at + "-" + r.id + ".json";
}

std::optional<CrashRecord> parse_crash_record(std::string_view bytes) {
  auto parsed = parse_strict(bytes);
  if (!parsed || !parsed->duplicates.empty() || !parsed->value.is_object()) return std::nullopt;
  // Exactly these fields, each of its kind; anything else and the record is not ours.
  static const std::vector<std::string> keys = {"id", "kind", "name", "version", "os", "arch", "frames", "at"};
  static const std::vector<std::string> frame_keys = {"function", "lineno", "colno"};
  // With duplicates already refused, eight entries and a successful read of each of the eight
  // names leave no room for a ninth, unknown one.
  if (parsed->value.size() != keys.size()) return std::nullopt;
  try {
    const Fields o(parsed->value, {}, "CrashRecord");
    CrashRecord r;
    r.id = o.text("id");
    const std::string kind = o.text("kind");
    if (kind == kind_id(CrashKind::native_panic)) r.kind = CrashKind::native_panic;
    else if (kind == kind_id(CrashKind::page_error)) r.kind = CrashKind::page_error;
    else return std::nullopt;
    r.name = o.text("name");
    r.version = o.text("version");
    r.os = o.text("os");
    r.arch = o.text("arch");
    r.at = o.text("at");
    const Json* frames = o.list_if("frames");
    if (!frames) return std::nullopt;
    for (const auto& item : *frames) {
      if (!item.is_object()) return std::nullopt;
      for (const auto& [k, v] : item.items())
        if (!v.is_null() && std::find(frame_keys.begin(), frame_keys.end(), k) == frame_keys.end()) return std::nullopt;
      const Fields jf(item, {}, "Frame");
      Frame f;
      f.function = jf.opt_text("function");
      if (jf.has("lineno")) f.lineno = jf.u64("lineno");
      if (jf.has("colno")) f.colno = jf.u64("colno");
      r.frames.push_back(std::move(f));
    }
    return r;
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

// Returns the oldest first. A folder that cannot be opened gives an empty list, and an error on
// the way ends the walk with what was found so far.
std::vector<fs::path> list_crash_files(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    // The status of the entry itself is taken, not of what it points to, so a symbolic link is
    // skipped even if its target is a regular file.
    auto st = it->symlink_status(sec);
    if (sec || !fs::is_regular_file(st)) continue;
    if (it->path().extension() != ".json") continue;
    out.push_back(it->path());
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return out;
}

void prune_crash_files(const fs::path& folder) {
  auto files = list_crash_files(folder);
  // The limit is added to i rather than subtracted from the size, which would wrap around when
  // there are fewer files than the limit. With two files too many, indexes 0 and 1 go, the two
  // oldest.
  for (std::size_t i = 0; i + kMaxRecordFiles < files.size(); ++i) {
    std::error_code ec;
    fs::remove(files[i], ec);
  }
}

std::variant<fs::path, std::string> write_crash_record(const fs::path& folder, const CrashRecord& record) {
  if (!crash_record_is_valid(record)) return std::string("Invalid stack record");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return io_error_text("the crashes folder could not be created", ec.value());
  fs::path file = folder / record_file_name(record);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string bytes = record_json(record);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so a failure to open, to write or to flush the last bytes all end here.
  if (!out) return std::string("the crash record could not be written");
  prune_crash_files(folder);
  return file;
}

std::optional<std::pair<fs::path, CrashRecord>> read_crash_record(const fs::path& file) {
  // A regular file only, never through a link, never waiting on a fifo.
  auto read = read_whole_file(file.string(), kMaxRecordBytes);
  if (!read.ok()) return std::nullopt;
  auto record = parse_crash_record(*read);
  if (!record || !crash_record_is_valid(*record)) return std::nullopt;
  return std::make_pair(file, std::move(*record));
}

std::vector<std::pair<fs::path, CrashRecord>> newest_crash_records(const fs::path& folder) {
  auto files = list_crash_files(folder);
  std::vector<std::pair<fs::path, CrashRecord>> out;
  std::size_t seen = 0;
  // seen counts files tried, not records accepted, so unreadable files use up places and the
  // result can be shorter than the limit even when older valid files exist.
  for (auto it = files.rbegin(); it != files.rend() && seen < kMaxRecordFiles; ++it, ++seen) {
    if (auto r = read_crash_record(*it)) out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace vorlandine::telemetry
