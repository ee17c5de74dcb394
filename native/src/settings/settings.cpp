/*
 * Reads, checks and rewrites the preferences kept as one JSON object on disk. Reading is lenient:
 * a bad field falls back to its default and a damaged file gives defaults with usage reports off.
 * Writing is strict: a patch is decoded, validated as a whole, and only then merged into the
 * object. Changes go through modify_settings_file, which holds a mutex for this process's threads
 * and a lock file for other processes while it reads, edits and replaces the file. Files that
 * cannot be used are renamed out of the way instead of being overwritten.
 */
#include "settings/settings.hpp"
#include "base/strict_json.hpp"

#include "base/text.hpp"
#include "platform/app_paths.hpp"
#include "platform/atomic_file.hpp"
#include "platform/fs_ops.hpp"
#include "platform/shared_lock_file.hpp"
#include "platform/whole_file.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace vorlandine::settings {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kAccents = {"gilt", "velvet", "inkblue", "iris", "system"};
const std::vector<std::string> kLaunch = {"plays", "lastPlay"};
// Wider than tracks(): "alpha" can be decoded from a patch and read back from a file, but
// validate_patch refuses it as a new choice.
const std::vector<std::string> kAllTracks = {"stable", "beta", "alpha"};
constexpr mode_t kOwnerOnly = 0600;

// The match is exact and case-sensitive, so "Iris" is not the accent "iris".
bool one_of(const std::vector<std::string>& set, std::string_view s) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

// Serves the threads of this process. It is not recursive, so code that holds it must not call
// modify_settings_file.
std::mutex& settings_lock() {
  static std::mutex m;
  return m;
}

// Every copy of the program changes settings.json under this one lock file beside it.
std::variant<SharedFileLock, std::string> lock_across_processes(const fs::path& path) {
  // The lock sits on its own file because settings.json is replaced or renamed during a change.
  // The caller must keep the returned lock alive until its write is done.
  auto lock = take_shared_file_lock((path.parent_path() / "settings.lock").string());
  if (!lock.ok()) return io_error_text("the settings could not be locked for the change", lock.error().code);
  return std::move(*lock);
}

// No settings file of this program comes near this size.
constexpr std::size_t kSettingsLimit = 1024 * 1024;

// What was read: the bytes, a read that failed (its errno), or a thing at the
// path that is no settings file at all (a link, a fifo, a device, a huge file).
struct Unusable {};
// A missing file comes back as the errno ENOENT, which callers treat as an empty settings file and
// not as damage.
std::variant<std::string, int, Unusable> read_bytes(const fs::path& path) {
  auto bytes = read_whole_file(path.string(), kSettingsLimit);
  if (!bytes.ok()) {
    // A folder in the file's place is damage like any other: set aside, never a
    // reason for every later write to fail.
    if (is_unusable_file_error(bytes.error()) || bytes.error().code == EISDIR) return Unusable{};
    return bytes.error().code;
  }
  return std::move(*bytes);
}

// Only the owner may read a copy set aside; only a regular file is changed, never
// what a link points at.
void keep_to_owner(const fs::path& path) {
  // The type check and the mode change both go through one descriptor, so they reach the same file
  // even if the path is renamed in between. Failure is ignored: the file has already been moved,
  // and that result stands.
  auto fd = vorlandine::fs().open(path.string(), OpenMode::ReadNoFollow);
  if (!fd.ok()) return;
  Fd file(*fd);
  auto st = vorlandine::fs().fstat(file.get());
  if (st.ok() && st->type == FileType::Regular) (void)vorlandine::fs().fchmod(file.get(), kOwnerOnly);
}

// The damaged file moves to settings.json.unreadable (a link moves as a link).
std::optional<std::string> set_aside(const fs::path& path) {
  fs::path aside = path;
  aside += ".unreadable";
  // Replace means that a newer damaged copy takes the place of an older one, so ordinary damage
  // leaves a single copy behind.
  auto moved = vorlandine::fs().rename(path.string(), aside.string(), RenameMode::Replace);
  // A folder cannot replace a file nor a folder that holds something: the next free name.
  for (int n = 1; !moved.ok() && n <= 8; ++n) {
    // Only the codes that mean the target name is taken lead to another try; others, such as
    // EACCES, end the loop at once. If .unreadable is a full folder and .unreadable-1 exists, the
    // second pass gets EEXIST and moves the file to .unreadable-2. After .unreadable-8 it gives
    // up.
    const int code = moved.error().code;
    if (code != ENOTDIR && code != EISDIR && code != ENOTEMPTY && code != EEXIST) break;
    aside = path;
    // The numbered names use NoReplace, so copies already stored under them stay as they are.
    aside += ".unreadable-" + std::to_string(n);
    moved = vorlandine::fs().rename(path.string(), aside.string(), RenameMode::NoReplace);
  }
  if (!moved.ok()) return io_error_text("settings.json could not be set aside", moved.error().code);
  // The damaged copy may hold the access key too.
  keep_to_owner(aside);
  return std::nullopt;
}

// Valid JSON that is not an object, such as [] or 12, counts as damage just like text that does
// not parse.
std::optional<FileObject> parse_object(const std::string& bytes) {
  FileObject v = parse_bounded<FileObject>(bytes);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  return v;
}

// The lenient counterpart of the checks in validate_patch: bad entries are skipped and the list
// stops at 24. The first spelling wins, so ["Idea", "idea"] gives only "Idea".
std::vector<std::string> read_statuses(const Json& list) {
  std::vector<std::string> kept;
  for (const auto& item : list) {
    if (kept.size() >= 24) break;
    if (!item.is_string()) continue;
    auto s = item.get<std::string>();
    if (!is_status(s)) continue;
    bool seen = std::any_of(kept.begin(), kept.end(), [&](const std::string& k) { return text::equal_ignoring_case(k, s); });
    if (!seen) kept.push_back(s);
  }
  return kept;
}

}  // namespace

const std::vector<std::string>& tracks() {
  static const std::vector<std::string> t = {"stable", "beta"};
  return t;
}

// Accepts 1 to 64 bytes of lowercase ASCII letters, digits and hyphens, not starting with a
// hyphen: "stage-2" passes, "-stage" and "Stage" do not. The empty check must come first because
// s[0] is read after it.
bool is_format_id(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!alnum(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return alnum(c) || c == '-'; });
}

// Length is counted in Unicode scalars, not bytes, so forty two-byte letters still fit. Text that
// trimming would change is refused, not trimmed.
bool is_status(std::string_view s) {
  return !s.empty() && text::trim(s) == s && text::scalar_count(s) <= 40 && !text::has_control(s);
}

// Unlike a status, a reference may have blanks at its ends; only one that is blank throughout is
// refused.
bool is_play_ref(std::string_view s) {
  return !text::trim(s).empty() && text::scalar_count(s) <= 512 && !text::has_control(s);
}

// The empty string passes, which is how a patch clears the name. Colons and square brackets are
// refused anywhere in it.
bool is_comment_name(std::string_view s) {
  return text::trim(s) == s && text::scalar_count(s) <= 24 && !text::has_control(s) &&
         s.find_first_of(":[]") == std::string_view::npos;
}

bool is_track_key(std::string_view s) {
  return s.size() == 43 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

// An unset lastPlay or defaultFormat is written as null, so the set of keys is the same for every
// record.
Json to_json(const Settings& s) {
  Json j = Json::object();
  j["accent"] = s.accent;
  j["appearance"] = s.appearance;
  j["formatOrder"] = s.formatOrder;
  j["interfaceTextSize"] = s.interfaceTextSize;
  j["runningTimeStrip"] = s.runningTimeStrip;
  j["spellcheck"] = s.spellcheck;
  j["learnedWords"] = s.learnedWords;
  j["playStatuses"] = s.playStatuses;
  j["showProgress"] = s.showProgress;
  j["openAtLaunch"] = s.openAtLaunch;
  j["lastPlay"] = s.lastPlay ? Json(*s.lastPlay) : Json(nullptr);
  j["checkForUpdates"] = s.checkForUpdates;
  j["updateTrack"] = s.updateTrack;
  j["hasUpdateTrackKey"] = s.hasUpdateTrackKey;
  j["defaultFormat"] = s.defaultFormat ? Json(*s.defaultFormat) : Json(nullptr);
  j["shareAnalytics"] = s.shareAnalytics;
  j["privacyNoticeSeen"] = s.privacyNoticeSeen;
  j["commentName"] = s.commentName;
  return j;
}

std::optional<fs::path> settings_json_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "settings.json";
}

// Takes no lock. With no path or no file the object is empty and unreadable stays false; any other
// failure also gives an empty object but sets the flag, so callers can tell a first start from
// damage.
FileRead read_settings_file(const std::optional<fs::path>& path) {
  FileRead out;
  if (!path) return out;
  auto bytes = read_bytes(*path);
  if (auto* e = std::get_if<int>(&bytes)) {
    out.unreadable = *e != ENOENT;
    return out;
  }
  if (std::holds_alternative<Unusable>(bytes)) {
    out.unreadable = true;
    return out;
  }
  auto object = parse_object(std::get<std::string>(bytes));
  if (!object) {
    out.unreadable = true;
    return out;
  }
  out.object = std::move(*object);
  return out;
}

// Applies the same rules as validate_patch to most fields but drops what fails instead of
// reporting it. Keys it does not know are ignored here and stay in the FileObject, which is why
// writers edit that object and not a Settings.
Settings settings_from_json(const FileObject& file) {
  Settings s;
  // Each preference falls back on its own: a field that is missing or of the wrong
  // kind keeps its default.
  const Json object = file.is_object() ? Json(file) : Json::object();
  const Fields o(object, {}, "settings");

  if (auto v = o.text_if("accent"); v && one_of(kAccents, *v)) s.accent = *v;
  // "system" needs no test, since the field already holds it by default.
  if (auto v = o.text_if("appearance"); v && (*v == "light" || *v == "dark")) s.appearance = *v;
  if (const auto* list = o.list_if("formatOrder")) {
    for (const auto& item : *list) {
      if (s.formatOrder.size() >= 256) break;
      if (!item.is_string()) continue;
      auto id = item.get<std::string>();
      // A repeated id keeps its first position: ["b", "a", "b"] is read as b, a.
      if (is_format_id(id) && !one_of(s.formatOrder, id)) s.formatOrder.push_back(id);
    }
  }
  // Whole numbers only: a value written with a fraction or exponent parses as a float.
  if (const Json* size = o.raw("interfaceTextSize")) {
    std::optional<std::int64_t> n;
    if (size->is_number_unsigned()) {
      // Tested while still unsigned, so a value too large for int64 never reaches the cast.
      if (size->get<std::uint64_t>() <= 200) n = static_cast<std::int64_t>(size->get<std::uint64_t>());
    } else if (size->is_number_integer()) {
      n = size->get<std::int64_t>();
    }
    // Out of range is not clamped: 150 is taken, while 90 or 250 leaves the default of 100.
    if (n && *n >= 100 && *n <= 200) s.interfaceTextSize = static_cast<unsigned>(*n);
  }
  auto bool_at = [&](const char* key, bool& field) {
    if (auto v = o.boolean_if(key)) field = *v;
  };
  bool_at("runningTimeStrip", s.runningTimeStrip);
  bool_at("spellcheck", s.spellcheck);
  if (const auto* list = o.list_if("learnedWords")) {
    for (const auto& item : *list) {
      if (item.is_string()) s.learnedWords.push_back(item.get<std::string>());
    }
  }
  // A list that is present replaces the default statuses even when nothing in it survives, so []
  // means no statuses at all.
  if (const auto* list = o.list_if("playStatuses")) s.playStatuses = read_statuses(*list);
  bool_at("showProgress", s.showProgress);
  if (auto v = o.text_if("openAtLaunch"); v && one_of(kLaunch, *v)) s.openAtLaunch = *v;
  if (auto v = o.text_if("lastPlay"); v && is_play_ref(*v)) s.lastPlay = *v;
  bool_at("checkForUpdates", s.checkForUpdates);
  if (auto v = o.text_if("updateTrack"); v && one_of(kAllTracks, *v)) s.updateTrack = *v;
  // Only the fact that a well-formed key exists goes into the record; the key itself is left in
  // the file.
  if (auto v = o.text_if("updateTrackKey"); v && is_track_key(*v)) s.hasUpdateTrackKey = true;
  if (auto v = o.text_if("defaultFormat"); v && is_format_id(*v)) s.defaultFormat = *v;
  bool_at("shareAnalytics", s.shareAnalytics);
  bool_at("privacyNoticeSeen", s.privacyNoticeSeen);
  if (auto v = o.text_if("commentName"); v && is_comment_name(*v)) s.commentName = *v;
  return s;
}

Settings load_settings(const std::optional<fs::path>& path) {
  FileRead read = read_settings_file(path);
  Settings s = settings_from_json(read.object);
  // The defaults have sharing on, and a damaged file may have held a refusal, so it is turned off
  // here.
  if (read.unreadable) s.shareAnalytics = false;
  return s;
}

// Checks the form again on each read, so a missing, non-string or malformed key, like a file that
// cannot be used, gives nullopt.
std::optional<std::string> read_update_track_key(const std::optional<fs::path>& path) {
  FileRead read = read_settings_file(path);
  auto it = read.object.find("updateTrackKey");
  if (it == read.object.end() || !it->is_string() || !is_track_key(it->get<std::string>())) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> modify_settings_file(
    const fs::path& path, const std::function<std::optional<std::string>(FileObject&, bool)>& change) {
  // Comes before locking because the lock file lives in this same folder.
  if (auto made = make_directories(path.parent_path().string()); !made.ok())
    return io_error_text("the settings folder could not be created", made.error().code);

  // The mutex is taken before the lock file, and load_settings_at_start keeps the same order; a
  // path that took them the other way round could deadlock. Both are held until this function
  // returns.
  std::lock_guard lock(settings_lock());
  auto across = lock_across_processes(path);
  if (auto* failed = std::get_if<std::string>(&across)) return *failed;
  FileObject object = FileObject::object();
  bool unreadable = false;
  // The file is read only after both locks are held, so the change starts from the last completed
  // write. Reading earlier would let one process write back an old object and drop another's keys.
  auto bytes = read_bytes(path);
  if (auto* e = std::get_if<int>(&bytes)) {
    // Only a missing file may start from an empty object. Any other read error, such as EACCES,
    // stops here, because writing now would replace settings that are still there.
    if (*e != ENOENT) return "settings.json could not be read: " + io_error_text("the file could not be read", *e);
  } else if (std::holds_alternative<Unusable>(bytes)) {
    unreadable = true;
    object["shareAnalytics"] = false;
  } else if (auto parsed = parse_object(std::get<std::string>(bytes))) {
    object = std::move(*parsed);
  } else {
    unreadable = true;
    // A file whose content cannot be trusted never turns usage reports on,
    // also not through the file that replaces it.
    object["shareAnalytics"] = false;
  }

  // Runs before anything on disk is touched, so a refusal leaves even a damaged file in place.
  if (auto refused = change(object, unreadable)) return refused;

  if (unreadable) {
    if (auto failed = set_aside(path)) return failed;
  }

  std::string encoded;
  try {
    // nlohmann's dump throws when a string is not valid UTF-8; the catch turns that into an error
    // text for the caller.
    encoded = object.dump(2);
  } catch (const std::exception&) {
    return std::string("the settings could not be encoded");
  }
  return write_atomically(path, encoded, kOwnerOnly);
}

// ---- patch decoding

namespace {

// Must stay in step with the branches in decode_patch: a name listed here without a branch would
// be accepted and then ignored. hasUpdateTrackKey is not listed, so sending a whole record back as
// a patch is refused.
const std::vector<std::string> kPatchFields = {
    "accent",       "appearance",      "formatOrder", "interfaceTextSize", "runningTimeStrip", "spellcheck",
    "playStatuses", "showProgress",    "openAtLaunch", "lastPlay",         "checkForUpdates",  "updateTrack",
    "updateTrackKey", "defaultFormat", "shareAnalytics", "privacyNoticeSeen", "commentName",   "learnedWords"};

// Accepts 0 to 65535: 70000 and -1 are refused as invalid values, 100.0 as the wrong type because
// it parses as a float. The narrower range of 100 to 200 is left to validate_patch.
unsigned want_u16(const Json& v) {
  if (v.is_number_unsigned() || v.is_number_integer()) {
    bool negative = v.is_number_integer() && v.get<std::int64_t>() < 0;
    if (!negative && v.get<std::uint64_t>() <= 65535) return static_cast<unsigned>(v.get<std::uint64_t>());
    throw DecodeError("invalid value: integer `" + v.dump() + "`, expected u16");
  }
  throw DecodeError(decode_text::invalid_type(v, "u16"));
}

// A missing or null list stays empty and so adds or removes nothing.
WordsPatch want_words(const Fields& f) {
  static const std::vector<std::string> known = {"add", "remove"};
  WordsPatch w;
  for (const auto& [key, _] : f.json().items()) {
    if (!one_of(known, key)) throw DecodeError(decode_text::unknown_field(key, known));
    const Json& v = *f.raw(key);
    if (v.is_null()) continue;
    (key == "add" ? w.add : w.remove) = decode_value::texts(v);
  }
  return w;
}

}  // namespace

Patch decode_patch(const Fields& f) {
  Patch p;
  // In the object's own order, as a streaming reader meets the fields.
  for (const auto& [key, _] : f.json().items()) {
    if (!one_of(kPatchFields, key)) throw DecodeError(decode_text::unknown_field(key, kPatchFields));
    const Json& v = *f.raw(key);  // refuses a repeated field
    // These two fields have three states: absent leaves the stored value, null clears it, a string
    // sets it. They are handled before the general null test below, which would turn a clear into
    // no change.
    if (key == "lastPlay" || key == "defaultFormat") {
      auto& slot = key == "lastPlay" ? p.lastPlay : p.defaultFormat;
      // Both arms are an optional string, so the outer optional is set even for null. Assigning
      // std::nullopt directly would empty the outer one and lose the clear.
      slot = v.is_null() ? std::optional<std::string>() : std::optional<std::string>(decode_value::text(v));
      continue;
    }
    if (v.is_null()) continue;  // an optional field given as null leaves it as it is
    if (key == "accent") p.accent = decode_value::text(v);
    else if (key == "appearance") p.appearance = decode_value::text(v);
    else if (key == "formatOrder") p.formatOrder = decode_value::texts(v);
    else if (key == "interfaceTextSize") p.interfaceTextSize = want_u16(v);
    else if (key == "runningTimeStrip") p.runningTimeStrip = decode_value::boolean(v);
    else if (key == "spellcheck") p.spellcheck = decode_value::boolean(v);
    else if (key == "playStatuses") p.playStatuses = decode_value::texts(v);
    else if (key == "showProgress") p.showProgress = decode_value::boolean(v);
    else if (key == "openAtLaunch") p.openAtLaunch = decode_value::variant(v, kLaunch);
    else if (key == "checkForUpdates") p.checkForUpdates = decode_value::boolean(v);
    else if (key == "updateTrack") p.updateTrack = decode_value::variant(v, kAllTracks);
    else if (key == "updateTrackKey") p.updateTrackKey = decode_value::text(v);
    else if (key == "shareAnalytics") p.shareAnalytics = decode_value::boolean(v);
    else if (key == "privacyNoticeSeen") p.privacyNoticeSeen = decode_value::boolean(v);
    else if (key == "commentName") p.commentName = decode_value::text(v);
    else if (key == "learnedWords") p.learnedWords = want_words(f.object(key, "struct WordsPatch"));
  }
  return p;
}

// Looks only at fields the patch sets and changes nothing. The order of the checks decides which
// message a patch with several bad values gets.
std::optional<std::string> validate_patch(const Patch& p) {
  // A bad value comes back by its start only.
  auto quoted = [](const std::string& s, const char* rest) { return "\"" + text::prefix_for_error(s) + "\"" + rest; };
  if (p.appearance && *p.appearance != "system" && *p.appearance != "light" && *p.appearance != "dark") {
    return "Unknown appearance";
  }
  if (p.formatOrder) {
    const auto& list = *p.formatOrder;
    bool bad = list.size() > 256;
    for (std::size_t i = 0; !bad && i < list.size(); ++i) {
      // The search covers only the entries before i and returns position i when there is no match.
      // For ["a", "b", "a"] at i = 2 it finds position 0, so the list is bad.
      bad = !is_format_id(list[i]) || std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i), list[i]) !=
                                          list.begin() + static_cast<std::ptrdiff_t>(i);
    }
    if (bad) return "Invalid format order";
  }
  if (p.interfaceTextSize && (*p.interfaceTextSize < 100 || *p.interfaceTextSize > 200)) {
    return "interfaceTextSize must be a whole percentage from 100 to 200";
  }
  if (p.accent && !one_of(kAccents, *p.accent)) return quoted(*p.accent, " is not an accent");
  if (p.playStatuses) {
    const auto& list = *p.playStatuses;
    if (list.size() > 24) return "at most 24 statuses";
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!is_status(list[i])) return quoted(list[i], " is not a status");
      // Compares with earlier entries only, so for ["Idea", "idea"] the message quotes the second
      // one.
      for (std::size_t j = 0; j < i; ++j) {
        if (text::equal_ignoring_case(list[j], list[i])) return quoted(list[i], " is in the list twice");
      }
    }
  }
  // The outer optional says the field was sent and the inner one that it holds a value; a clear
  // has no text to check and passes.
  if (p.lastPlay && *p.lastPlay && !is_play_ref(**p.lastPlay)) return quoted(**p.lastPlay, " is not a play");
  if (p.updateTrackKey && !is_track_key(*p.updateTrackKey)) return "That is not a key";
  if (p.commentName && !is_comment_name(*p.commentName)) return "That is not a name comments can be signed with";
  if (p.updateTrack && !one_of(tracks(), *p.updateTrack)) return "This build is not published on that track";
  if (p.defaultFormat && *p.defaultFormat && !is_format_id(**p.defaultFormat)) {
    return quoted(**p.defaultFormat, " is not a format id");
  }
  if (p.learnedWords) {
    for (const auto* list : {&p.learnedWords->add, &p.learnedWords->remove}) {
      for (const auto& w : *list) {
        // Judged after trimming because apply_words stores the trimmed form, so " word " is fine
        // and a blank entry is not.
        auto t = text::trim(w);
        if (t.empty() || text::scalar_count(t) > 100) return quoted(w, " is not a word the dictionary can hold");
      }
    }
  }
  return std::nullopt;
}

namespace {

// Starts from the list as settings_from_json reads it, so stored items that are not strings
// disappear with this write. Additions run before removals, so a word in both lists ends up
// removed.
void apply_words(FileObject& object, const WordsPatch& words) {
  std::vector<std::string> list = settings_from_json(object).learnedWords;
  for (const auto& w : words.add) {
    auto t = text::trim(w);
    // Case is ignored and the stored spelling stays: adding "iris" to a list with "Iris" changes
    // nothing, and removing "IRIS" takes it out.
    bool present = std::any_of(list.begin(), list.end(), [&](const std::string& k) { return text::equal_ignoring_case(k, t); });
    if (!present) list.push_back(t);
  }
  for (const auto& w : words.remove) {
    auto t = text::lower(text::trim(w));
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::string& k) { return text::lower(k) == t; }),
               list.end());
  }
  // UTF-8 byte order is code point order.
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return text::lower(a) < text::lower(b); });
  // A missing key reads back as an empty list, so nothing is lost by dropping it.
  if (list.empty()) object.erase("learnedWords");
  else object["learnedWords"] = list;
}

// Writes only the fields the patch sets, leaving all other keys as they were. lastPlay,
// defaultFormat and learnedWords are absent because they can also erase their key;
// apply_settings_patch handles them.
void patch_to_json(FileObject& o, const Patch& p) {
  auto set = [&](const char* key, const auto& field) {
    if (field) o[key] = *field;
  };
  set("accent", p.accent);
  set("appearance", p.appearance);
  set("formatOrder", p.formatOrder);
  set("interfaceTextSize", p.interfaceTextSize);
  set("runningTimeStrip", p.runningTimeStrip);
  set("spellcheck", p.spellcheck);
  set("playStatuses", p.playStatuses);
  set("showProgress", p.showProgress);
  set("openAtLaunch", p.openAtLaunch);
  set("checkForUpdates", p.checkForUpdates);
  set("updateTrack", p.updateTrack);
  set("updateTrackKey", p.updateTrackKey);
  set("shareAnalytics", p.shareAnalytics);
  set("privacyNoticeSeen", p.privacyNoticeSeen);
  set("commentName", p.commentName);
}

}  // namespace

std::variant<Settings, std::string> apply_settings_patch(const fs::path& path, const Patch& patch) {
  // Checked before the file or its locks are touched, so a refused patch has no effect at all, not
  // even for its valid fields.
  if (auto refused = validate_patch(patch)) return *refused;
  Settings stored;
  auto failed = modify_settings_file(path, [&](FileObject& o, bool) -> std::optional<std::string> {
    for (const auto* pair : {&patch.defaultFormat, &patch.lastPlay}) {
      if (!*pair) continue;
      const char* key = pair == &patch.defaultFormat ? "defaultFormat" : "lastPlay";
      // **pair is the inner optional and ***pair its text. An empty inner one erases the key,
      // which later reads as unset.
      if (**pair) o[key] = ***pair;
      else o.erase(key);
    }
    patch_to_json(o, patch);
    if (patch.learnedWords) apply_words(o, *patch.learnedWords);
    // Taken from the edited object while the locks are held, so the answer is the state this call
    // wrote and not a later change by another process. It is returned only if the write succeeds.
    stored = settings_from_json(o);
    return std::nullopt;
  });
  if (failed) return *failed;
  return stored;
}

std::variant<bool, std::string> load_settings_at_start(const std::optional<fs::path>& path, std::string_view version) {
  // A link, fifo, device or outsized file in the settings' place, or one nested past
  // any reader's bound, is set aside at once: no later read may wait on it or
  // follow it out of app data.
  if (path) {
    auto bytes = read_bytes(*path);
    bool unusable = std::holds_alternative<Unusable>(bytes);
    // Text that is merely broken JSON stays in place here; modify_settings_file sets it aside at
    // the next accepted change.
    if (auto* text = std::get_if<std::string>(&bytes)) unusable = nests_too_deep(*text);
    if (unusable) {
      // The locks end with this block. They must be gone before modify_settings_file below takes
      // the same mutex.
      std::lock_guard lock(settings_lock());
      auto across = lock_across_processes(*path);
      if (auto* failed = std::get_if<std::string>(&across)) return *failed;
      if (auto failed = set_aside(*path)) return *failed;
    }
  }
  // "1.4.0-beta.2" counts as a beta build; "1.4.0" and "1.4.0-beta" do not, since the dot after
  // the word is part of the match.
  if (version.find("-beta.") == std::string_view::npos || !path) return false;
  FileRead first = read_settings_file(path);
  // A stored track of any value ends it here, so a writer who went back to stable is not moved to
  // beta at the next start. It also spares the usual start a lock and a write.
  if (first.unreadable || first.object.contains("updateTrack")) return false;
  bool wrote = false;
  auto failed = modify_settings_file(*path, [&](FileObject& o, bool) -> std::optional<std::string> {
    // Asked again under the lock, because another process may have stored a track since the first
    // read. In that case its value stays and the answer is false.
    if (!o.contains("updateTrack")) {
      o["updateTrack"] = "beta";
      wrote = true;
    }
    return std::nullopt;
  });
  if (failed) return *failed;
  return wrote;
}

}  // namespace vorlandine::settings
