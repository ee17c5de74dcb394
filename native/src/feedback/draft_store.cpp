/*
 * Keeps a single feedback draft as a JSON file in the app data folder, with a lock file beside it.
 * Load, save and discard each refuse an unknown folder, take the lock, hold it in a local until
 * they return, and then call the read, keep or remove step, which takes no lock itself. A missing
 * file means a blank draft, while one that cannot be parsed stops a save before anything is
 * written and stays until it is discarded. An identifier stays with the draft for as long as its
 * fields are unchanged.
 */
#include "feedback/draft_store.hpp"

#include "base/strict_json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/whole_file.hpp"
#include "telemetry/crash_record.hpp"

#include <algorithm>

#include <cerrno>

namespace vorlandine::feedback {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kDraftKeys = {"message", "email", "includeDetails"};

// Accepts an object with exactly the three members in their right types: the size check rules out
// extras and the three lookups rule out gaps.
std::optional<Draft> draft_from(const Json& v, const std::set<std::string>& dups, const std::string& at) {
  if (!v.is_object() || v.size() != 3) return std::nullopt;
  // A repeated member inside the draft leaves its value ambiguous, so the draft is refused. With
  // `at` as "/draft", the added slash matches "/draft/message" but not "/drafts".
  for (const auto& d : dups)
    if (d.rfind(at + "/", 0) == 0) return std::nullopt;
  auto m = v.find("message"), e = v.find("email"), i = v.find("includeDetails");
  if (m == v.end() || e == v.end() || i == v.end() || !m->is_string() || !e->is_string() || !i->is_boolean())
    return std::nullopt;
  return Draft{m->get<std::string>(), e->get<std::string>(), i->get<bool>()};
}

fs::path draft_path(const fs::path& folder) { return folder / "feedback-draft.json"; }

}  // namespace

Draft decode_draft(const Fields& f) {
  // Unknown keys are refused before any field is read, so a misspelt key is reported as unknown
  // rather than as a missing field.
  for (const auto& [key, _] : f.json().items())
    if (std::find(kDraftKeys.begin(), kDraftKeys.end(), key) == kDraftKeys.end())
      throw DecodeError(decode_text::unknown_field(key, kDraftKeys));
  Draft d;
  d.message = f.text("message");
  d.email = f.text("email");
  d.includeDetails = f.boolean("includeDetails");
  return d;
}

Json draft_json(const Draft& d) {
  Json o = Json::object();
  o["message"] = d.message;
  o["email"] = d.email;
  o["includeDetails"] = d.includeDetails;
  return o;
}

// Checks 36 characters in lower-case hex with dashes at 8, 13, 18 and 23, then the version digit
// at 14 and the variant digit at 19. "6ba7b810-9dad-11d1-80b4-00c04fd430c8" fails because position
// 14 holds '1'. The length test comes first, so the fixed positions exist.
bool is_canonical_uuid_v4(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = id[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

std::optional<Saved> parse_saved_draft(std::string_view bytes) {
  auto parsed = parse_strict(bytes);
  if (!parsed || !parsed->value.is_object()) return std::nullopt;
  const Json& o = parsed->value;
  // A repeated "draft" or "id" is refused, while other members at the top level are ignored.
  if (parsed->duplicates.count("/draft") || parsed->duplicates.count("/id")) return std::nullopt;
  auto d = o.find("draft");
  if (d == o.end()) return std::nullopt;
  auto draft = draft_from(*d, parsed->duplicates, "/draft");
  if (!draft) return std::nullopt;
  Saved s{*draft, std::nullopt};
  // An absent or null id means none, and any other type makes the file unreadable. The form of the
  // string is left to keep_feedback_draft to check.
  if (auto id = o.find("id"); id != o.end() && !id->is_null()) {
    if (!id->is_string()) return std::nullopt;
    s.id = id->get<std::string>();
  }
  return s;
}

std::string saved_json(const Saved& s) {
  Json o = Json::object();
  o["draft"] = draft_json(s.draft);
  o["id"] = s.id ? Json(*s.id) : Json(nullptr);
  return o.dump();
}

std::variant<FeedbackLock, Refusal> take_feedback_lock(const fs::path& folder) {
  // The lock file lives in this folder, so the folder has to exist first. Failing to make it gives
  // the same refusal as a lock held elsewhere.
  if (!make_directories(folder.string()).ok()) return Refusal{std::string(kBusy)};
  FeedbackLock held;
  if (platform::try_lock_file(folder / "feedback-draft.lock", held.lock) != platform::LockResult::acquired)
    return Refusal{std::string(kBusy)};
  // The lock moves into the result, so the caller must keep that result alive for as long as it
  // works on the draft.
  return held;
}

std::variant<std::monostate, Saved, Refusal> read_saved_draft(const fs::path& folder) {
  // Its fields escaped at worst six bytes to one, with room for the id and the keys.
  auto read = read_whole_file(draft_path(folder).string(), 6 * kMaxDraftBytes + 4096);
  if (!read.ok()) {
    // A missing file is the normal start. Other read errors are refusals, or a save would take the
    // draft for absent and write over it.
    if (read.error().code == ENOENT) return std::monostate{};
    return Refusal{std::string(kSaveRefusal)};
  }
  auto saved = parse_saved_draft(*read);
  if (!saved) return Refusal{std::string(kUnreadable)};
  return *saved;
}

std::variant<Saved, Refusal> keep_feedback_draft(const fs::path& folder, const Draft& draft, bool want_id) {
  if (draft.message.size() + draft.email.size() > kMaxDraftBytes) return Refusal{std::string(kDraftTooLarge)};
  auto read = read_saved_draft(folder);
  // An unreadable or failed read ends here, before any write, which is what keeps the old file.
  if (auto* r = std::get_if<Refusal>(&read)) return *r;
  std::optional<std::string> id;
  // The same draft keeps its identifier, so a retry goes out under the one used before. An edit,
  // or an id of the wrong form, drops it.
  if (auto* kept = std::get_if<Saved>(&read))
    if (kept->draft == draft && kept->id && is_canonical_uuid_v4(*kept->id)) id = kept->id;
  if (!id && want_id) id = telemetry::random_uuid_v4();
  Saved saved{draft, id};
  // A blank draft is stored as no file at all. Spaces alone do not count as blank, because empty()
  // looks at the raw fields.
  if (!draft.empty()) {
    // The e-mail address is the writer's own: readable by them alone.
    if (write_atomically(draft_path(folder), saved_json(saved), 0600)) return Refusal{std::string(kSaveRefusal)};
  } else if (auto r = remove_saved_draft(folder)) {
    return *r;
  }
  return saved;
}

// A file that is already gone counts as removed, so discarding twice succeeds.
std::optional<Refusal> remove_saved_draft(const fs::path& folder) {
  std::error_code ec;
  fs::remove(draft_path(folder), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Refusal{std::string(kSaveRefusal)};
  return std::nullopt;
}

std::variant<Draft, Refusal> load_feedback_draft(const std::optional<fs::path>& folder) {
  if (!folder) return Refusal{std::string(kSaveRefusal)};
  auto lock = take_feedback_lock(*folder);
  if (auto* r = std::get_if<Refusal>(&lock)) return *r;
  auto read = read_saved_draft(*folder);
  if (auto* r = std::get_if<Refusal>(&read)) return *r;
  if (auto* s = std::get_if<Saved>(&read)) return s->draft;
  return Draft{};
}

std::optional<Refusal> save_feedback_draft(const std::optional<fs::path>& folder, const Draft& draft) {
  if (!folder) return Refusal{std::string(kSaveRefusal)};
  auto lock = take_feedback_lock(*folder);
  if (auto* r = std::get_if<Refusal>(&lock)) return *r;
  // With want_id false an existing identifier may survive, but none is created; that is left to
  // sending.
  auto kept = keep_feedback_draft(*folder, draft, false);
  if (auto* r = std::get_if<Refusal>(&kept)) return *r;
  return std::nullopt;
}

std::optional<Refusal> discard_feedback_draft(const std::optional<fs::path>& folder) {
  if (!folder) return Refusal{std::string(kSaveRefusal)};
  auto lock = take_feedback_lock(*folder);
  if (auto* r = std::get_if<Refusal>(&lock)) return *r;
  // The file is removed without being read, so this also clears a draft that cannot be parsed.
  return remove_saved_draft(*folder);
}

}  // namespace vorlandine::feedback
