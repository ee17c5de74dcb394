/*
 * Lists, saves, trashes and imports the user's JSON format files. The stored ones live in the
 * "formats" folder of app data, and the functions for them first get that folder from
 * `formats_dir`, or answer empty or with an error when there is none. Names are checked before
 * they become part of a path and content before it is written. Size limits are tested again after
 * reading, because a file can change between its stat and its read.
 */
#include "formats/user_formats.hpp"

#include "base/strict_json.hpp"
#include "base/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <set>
#include <cerrno>

#include "platform/trash.hpp"
#include "vault/core.hpp"
#include "vault/io_error.hpp"

namespace vorlandine::formats {

namespace {

// "a.json" passes; ".json" does not, as its dot comes first, and neither does "a.JSON".
bool has_json_extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "json";
}

// Reads at most limit + 1 bytes, so a file that grows meanwhile is still caught.
Result<std::string> read_capped(int fd, std::uint64_t limit) {
  std::string out;
  char buf[65536];
  // Stops once the text is longer than `limit`. The last chunk can carry it past by up to one
  // buffer, so the caller must compare the size itself.
  while (out.size() <= limit) {
    std::size_t n = VTRY(fs().read(fd, buf, sizeof buf));
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

}  // namespace

bool is_format_file_name(std::string_view name) {
  // Six bytes is the shortest possible name, as in "a.json". This also makes the fixed index reads
  // below valid.
  if (name.size() < 6 || name.size() > 255) return false;
  if (name.substr(name.size() - 5) != ".json" || name[0] == '.') return false;
  // The length is given because the set begins with a zero byte, which would otherwise end the
  // literal at once.
  if (name.find_first_of(std::string_view("\0/\\", 3)) != std::string_view::npos) return false;
  // Refuses names that begin like a drive, such as "C:x.json".
  const bool drive = name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
  return !drive;
}

std::string name_error(std::string_view name) {
  // Dumping the name as JSON quotes it and escapes control characters; the replace handler keeps
  // bytes that are not valid UTF-8 from throwing.
  return nlohmann::json(text::prefix_for_error(name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         " is not a format file name";
}

std::optional<std::string> check_format_content(std::string_view content) {
  // Bounded before the reader builds anything: a page call of deep brackets would
  // otherwise cost many times its size in memory.
  if (content.size() > kMaxFormatBytes) return std::string(kTooLarge);
  if (nests_too_deep(content)) return "not valid JSON: " + too_deep_text();
  try {
    auto value = nlohmann::json::parse(content);
    if (!value.is_object()) return std::string(kNotObject);
    return std::nullopt;
  } catch (const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    // The reader's own message, without its exception tag.
    auto tag = what.find("] ");
    // Cuts up to and including the first "] ", so "[json.exception.parse_error.101] parse error"
    // becomes "parse error".
    if (what.rfind("[json.exception", 0) == 0 && tag != std::string::npos) what = what.substr(tag + 2);
    // The reader's words may quote the bad token whole.
    return "not valid JSON: " + text::prefix_for_error(what, 200);
  }
}

std::optional<app_store::StoreDir> formats_dir(const std::optional<std::string>& app_data) {
  if (!app_data || app_data->empty()) return std::nullopt;
  app_store::StoreDir dir(*app_data, "formats", "formats folder");
  // Once per process: the temporaries of saves killed midway go.
  static std::mutex settled_mu;
  static std::set<std::string> settled;
  bool first;
  {
    std::lock_guard lock(settled_mu);
    // `insert` tells whether the path is new. The lock covers only the set, not the work on disk
    // that follows.
    first = settled.insert(dir.path()).second;
  }
  if (first) dir.settle_temporaries(60'000);
  return dir;
}

std::vector<UserFormatFile> list_user_formats(const std::optional<std::string>& app_data) {
  std::vector<UserFormatFile> out;
  auto dir = formats_dir(app_data);
  if (!dir) return out;
  (void)dir->open_folder({}, true);
  auto entries = dir->list({});
  if (!entries.ok()) return out;
  // The order by raw name decides which formats fit within the total limit, so the same files give
  // the same list each time.
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::uint64_t answered = 0;
  for (const auto& e : *entries) {
    // A link is not followed out of app data; an oversized file is no format.
    if (e.stat.type != FileType::Regular || !has_json_extension(e.name) || e.stat.size > kMaxFormatBytes) continue;
    auto got = dir->read({e.name}, kMaxFormatBytes);
    // The listed size may be out of date, so the bytes actually read are measured again.
    if (!got.ok() || !*got || (*got)->size() > kMaxFormatBytes || !vault::is_valid_utf8(**got)) continue;
    // The answer has its bound too; the formats past it, by name, are left out.
    if (answered + (*got)->size() > kMaxFormatListBytes) break;
    answered += (*got)->size();
    out.push_back({vault::utf8_lossy(e.name), std::move(**got)});
  }
  // Replacing invalid bytes can change how names compare, so the names as answered are sorted
  // again; equal ones keep their order.
  std::stable_sort(out.begin(), out.end(),
                   [](const UserFormatFile& a, const UserFormatFile& b) { return a.file_name < b.file_name; });
  return out;
}

std::optional<std::string> save_user_format(const std::optional<std::string>& app_data, std::string_view name,
                                            std::string_view content) {
  auto dir = formats_dir(app_data);
  if (!dir) return std::string(kNoFormatsFolder);
  if (!is_format_file_name(name)) return name_error(name);
  if (auto bad = check_format_content(content)) return bad;
  auto written = dir->write({std::string(name)}, content);
  if (!written.ok()) return vault::describe_io_error(written.take_error());
  return std::nullopt;
}

std::optional<std::string> trash_user_format(const std::optional<std::string>& app_data, std::string_view name) {
  // Checked first, so a name with a separator never reaches the path given to the trash.
  if (!is_format_file_name(name)) return name_error(name);
  auto dir = formats_dir(app_data);
  if (!dir) return std::string(kNoFormatsFolder);
  auto there = dir->stat({std::string(name)});
  if (!there.ok() || !*there) return std::nullopt;  // gone already
  auto trashed = trash_facility().trash(dir->path_of({std::string(name)}));
  if (!trashed.ok()) return vault::describe_io_error(trashed.take_error());
  return std::nullopt;
}

Result<UserFormatFile> read_format_import(const std::string& path) {
  auto st = VTRY(fs().stat(path));
  // Refuses a large file before reading it; the check after the read catches one that has grown
  // since.
  if (st.size > kMaxFormatBytes) return own_error(ErrorKind::FileTooLarge, kTooLarge);
  Fd fd(VTRY(fs().open(path, OpenMode::ReadOnly)));
  auto text = VTRY(read_capped(fd.get(), kMaxFormatBytes));
  if (text.size() > kMaxFormatBytes) return own_error(ErrorKind::FileTooLarge, kTooLarge);
  if (!vault::is_valid_utf8(text)) return own_error(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
  std::string last = vault::last_name(path);
  return UserFormatFile{last.empty() ? "format.json" : vault::utf8_lossy(last), std::move(text)};
}

// Puts a space in place of each control character or character from the reserved set. `limit`
// counts characters, not bytes: "a:b" with a limit of 2 gives "a ".
std::string sanitize_file_name(std::string_view text, std::size_t limit) {
  const std::string s = vault::utf8_lossy(text);
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size() && count < limit; ++count) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The first byte gives the length, which holds because the text was made valid UTF-8 above: C3
    // starts two bytes, E2 three.
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string_view ch(s.data() + i, std::min(len, s.size() - i));
    i += ch.size();
    bool blank = false;
    if (len == 1) blank = c < 0x20 || c == 0x7F || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (len == 2 && c == 0xC2 && static_cast<unsigned char>(ch[1]) <= 0x9F) blank = true;
    out += blank ? std::string(" ") : std::string(ch);
  }
  return out;
}

}  // namespace vorlandine::formats
