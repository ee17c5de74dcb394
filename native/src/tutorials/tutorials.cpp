/*
 * Keeps the lesson progress file and the practice sessions under one tutorials folder, and copies
 * practice files into the open Plays folder. Progress is guarded by its content hash: a read hands
 * out the text with the hash, and a write must bring that hash back, which is compared under a
 * lock before the file is replaced. A session is a folder named by its id, and it counts as
 * available only while its play folder can be opened; listing, copying from a session and moving
 * to the Trash all test this first. Copies are read back and compared before they are reported as
 * done.
 */
#include "tutorials/tutorials.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/strict_json.hpp"
#include "base/text.hpp"
#include "vault/core.hpp"
#include "vault/file_ops.hpp"
#include "vault/listing.hpp"
#include "vault/own_writes.hpp"

namespace vorlandine::tutorials {

namespace {

using app_store::StoreDir;

constexpr const char* kProgressFile = "progress.json";
// A separate file is locked, so the lock does not sit on the file that a write replaces.
constexpr const char* kProgressLock = "progress.lock";

// ENOTDIR counts as missing too: a plain file stands where the path needs a folder, so the name
// cannot exist beneath it.
bool is_missing(const IoError& e) { return e.code == ENOENT || e.code == ENOTDIR; }

// The tutorials folder's own names, opened beneath its parent in app data.
StoreDir store_of(const std::string& tutorials, const std::string& label) {
  return StoreDir(vault::parent_of(tutorials), vault::last_name(tutorials), label);
}

// The JSON reader's own words, naming the fault with its line and column.
std::optional<std::string> json_fault(std::string_view text, nlohmann::json* out) {
  // Depth is checked before the parser sees the text. An empty answer means no fault, and `out` is
  // filled only then.
  if (nests_too_deep(text)) return too_deep_text();
  try {
    nlohmann::json v = nlohmann::json::parse(text);
    if (out) *out = std::move(v);
    return std::nullopt;
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string::npos)
      what.erase(0, close + 2);
    return what;
  }
}

// The order matters: `v` holds a parsed value only once json_fault has found nothing wrong. A
// write uses this to decide whether the file on disk may be replaced without a copy.
bool readable_progress(std::string_view bytes) {
  if (!text::is_valid_utf8(bytes)) return false;
  nlohmann::json v;
  return !json_fault(bytes, &v) && progress_version_ok(v);
}

// The file's bytes, none when there is none; a read refused while another
// program holds the file is tried again for up to 2 s.
Result<std::optional<std::string>> read_progress_bytes(const StoreDir& store) {
  // A failed stat is not reported here; the read that follows meets the same trouble and gives its
  // own error.
  auto look = store.stat({kProgressFile});
  if (look.ok() && *look && (*look)->type == FileType::Symlink)
    return own_error(ErrorKind::PermissionDenied, kProgressIsLink);
  auto got = vault::with_retries<std::optional<std::string>>(
      [&] { return store.read({kProgressFile}, kMaxProgressBytes); }, vault::is_sharing_error);
  // The read is bounded by kMaxProgressBytes, and EFBIG is turned into the message meant for the
  // writer.
  if (!got.ok() && got.error().code == EFBIG) return own_error(ErrorKind::InvalidData, kTooLarge);
  return got;
}

// A byte-for-byte copy of the file on disk, named from its hash; one already
// kept under that name must hold the same bytes.
Status keep_preserved_copy(const StoreDir& store, std::string_view bytes, std::string_view hash) {
  // Equal bytes give an equal name, so a second reset of the same content finds its earlier copy
  // and succeeds without writing.
  const std::string name = preserved_name(hash);
  auto there = VTRY(store.stat({name}));
  if (there && there->type == FileType::Symlink) return app_store::link_error(store.label());
  if (!there) return store.write({name}, bytes);
  auto kept = VTRY(store.read({name}));
  // A copy that vanished since the stat fails here as well. The error stops the caller before it
  // replaces the progress file.
  if (!kept || kept->size() != bytes.size() || *kept != bytes)
    return own_error(ErrorKind::InvalidData, kPreservedDiffers);
  return ok_status();
}

}  // namespace

// ---- The tutorials folder

Result<std::string> ensure_tutorials_folder(const std::string& base, bool practice_root) {
  VTRY(vault::ensure_journal_dir(base));
  // Each folder is opened relative to the handle of the one above it, not by its full path, so a
  // parent renamed or swapped meanwhile does not redirect the next step. `path` is only built up
  // as the answer.
  Fd cur(VTRY(fs().open(base, OpenMode::Directory)));
  std::string path = base;
  std::vector<std::string> names{"tutorials"};
  if (practice_root) names.emplace_back("practice");
  for (const auto& name : names) {
    path = vault::join_path(path, name);
    auto next = fs().open_beneath(cur.get(), name, OpenMode::Directory);
    if (!next.ok() && next.error().code == ENOENT) {
      auto made = fs().mkdir_at(cur.get(), name);
      // EEXIST means that someone else made the folder after the first open failed; the second
      // open then takes theirs.
      if (!made.ok() && made.error().code != EEXIST) return made.take_error();
      // Syncing the parent makes the new entry last through a crash. A failure is ignored, since
      // the folder is usable already.
      if (made.ok()) (void)fs().fsync(cur.get());
      next = fs().open_beneath(cur.get(), name, OpenMode::Directory);
    }
    if (!next.ok()) {
      if (next.error().code == ELOOP) return own_error(ErrorKind::PermissionDenied, kFolderIsLink);
      return next.take_error();
    }
    cur = Fd(*next);
  }
  return path;
}

Result<std::string> tutorials_folder(const std::optional<std::string>& app_data) {
  if (!app_data || app_data->empty()) return own_error(ErrorKind::NotFound, kNoAppData);
  return ensure_tutorials_folder(*app_data, false);
}

// ---- Progress

nlohmann::ordered_json Progress::to_json() const {
  nlohmann::ordered_json j;
  // Without a file the key is still present, with null as its value.
  j["content"] = content ? nlohmann::ordered_json(*content) : nlohmann::ordered_json();
  j["hash"] = hash;
  return j;
}

bool progress_version_ok(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  auto it = value.find("version");
  // The number must be stored as an integer, so 1.0, "1" and true are all refused.
  return it != value.end() && it->is_number_integer() && *it == 1;
}

std::string preserved_name(std::string_view hash) {
  std::string h(hash);
  // A colon is not allowed in Windows file names: "sha256:ab" gives
  // "progress-preserved-sha256-ab.json".
  std::replace(h.begin(), h.end(), ':', '-');
  return "progress-preserved-" + h + ".json";
}

Result<Progress> read_tutorial_progress(const std::optional<std::string>& app_data) {
  std::string folder = VTRY(tutorials_folder(app_data));
  auto bytes = VTRY(read_progress_bytes(store_of(folder, "tutorial progress")));
  if (!bytes) return Progress{std::nullopt, ""};
  // Computed before the bytes are moved into the answer. No lock is taken for reading; a change
  // after this point shows up as a different hash when the page writes.
  std::string hash = vault::content_hash(*bytes);
  // Bytes that are not UTF-8 are answered made whole, with the hash of the bytes themselves: the
  // page can then reset them, which keeps them byte for byte, and no write without a reset
  // replaces them, since the write reads the bytes again and finds them unreadable.
  if (!text::is_valid_utf8(*bytes)) return Progress{text::utf8_lossy(*bytes), std::move(hash)};
  return Progress{std::move(*bytes), std::move(hash)};
}

Result<std::string> write_tutorial_progress(const std::optional<std::string>& app_data, std::string_view content,
                                            std::string_view expected, bool preserve) {
  std::string folder = VTRY(tutorials_folder(app_data));
  // Size, syntax and version are all checked before the lock is taken, so refused content never
  // touches the file on disk.
  if (content.size() > kMaxProgressBytes) return own_error(ErrorKind::InvalidInput, kTooLarge);
  nlohmann::json parsed;
  if (auto fault = json_fault(content, &parsed)) return own_error(ErrorKind::InvalidData, *fault);
  if (!progress_version_ok(parsed)) return own_error(ErrorKind::InvalidData, kOtherVersion);

  StoreDir store = store_of(folder, "tutorial progress");
  // Held until the function returns, so comparing the hash and replacing the file are one step for
  // everyone who takes this lock.
  vault::LockGuard lock = VTRY(store.lock({kProgressLock}));
  // Bytes, not text: a file that is not UTF-8 is unreadable progress, which a
  // reset keeps a copy of and replaces, rather than a read that blocks the reset.
  auto on_disk = VTRY(read_progress_bytes(store));
  // No file gives an empty hash, so a first write has to pass an empty `expected`, just as the
  // read answered.
  const std::string hash = on_disk ? vault::content_hash(*on_disk) : "";
  if (hash != expected) return own_error(ErrorKind::Other, kChangedElsewhere);
  // Readable progress is replaced directly unless `preserve` is set. Unreadable progress is
  // refused without it. With it, the copy must be in place before the write below, or the old
  // bytes would be lost.
  if (on_disk && (preserve || !readable_progress(*on_disk))) {
    if (!preserve) return own_error(ErrorKind::InvalidData, kUnreadable);
    VTRY(keep_preserved_copy(store, *on_disk, hash));
  }
  VTRY(store.write({kProgressFile}, content));
  // The caller can pass this as `expected` in its next write without reading again.
  return vault::content_hash(content);
}

// ---- Practice sessions

bool is_session_id(std::string_view id) {
  // The fixed length and alphabet also leave no room for dots or separators, so an id can serve as
  // a folder name as it stands.
  if (id.size() != 26) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

Result<std::string> practice_play_folder(const std::string& tutorials, std::string_view id, bool create) {
  if (!is_session_id(id)) return own_error(ErrorKind::InvalidInput, kBadSession);
  StoreDir store = store_of(tutorials, "tutorial practice");
  const std::string session(id);
  Fd sessions = VTRY(store.open_folder({"sessions"}, true));
  if (create) {
    // The session's own folder alone, so that a second start of one id fails.
    VTRY(fs().mkdir_at(sessions.get(), session));
    (void)fs().fsync(sessions.get());
    Fd made(VTRY(fs().open_beneath(sessions.get(), session, OpenMode::Directory)));
    VTRY(fs().mkdir_at(made.get(), kPracticePlay));
    (void)fs().fsync(made.get());
  }
  // Both a new and an existing session pass through this open, which proves that the play folder
  // is there before its path is handed out.
  auto play = store.open_folder({"sessions", session, kPracticePlay}, false);
  if (!play.ok()) {
    if (is_missing(play.error())) return own_error(ErrorKind::NotFound, kGone);
    return play.take_error();
  }
  return store.path_of({"sessions", session, kPracticePlay});
}

Result<std::string> practice_source_folder(const std::string& tutorials, const std::optional<std::string>& id,
                                           const std::optional<std::string>& name) {
  // Exactly one of the two must be given: an id leads to a session, a name to the earlier root,
  // and both or neither is refused.
  if (id && !name) return practice_play_folder(tutorials, *id, false);
  if (id || !name || !is_copy_name(*name)) return own_error(ErrorKind::InvalidInput, kBadSource);
  StoreDir store = store_of(tutorials, "tutorial practice");
  Fd root = VTRY(store.open_folder({"practice"}, true));
  // A name that cannot be looked up is let through; its absence shows when a file is read from it.
  auto look = fs().stat_at(root.get(), *name);
  if (look.ok() && look->type == FileType::Symlink) return app_store::link_error(store.label());
  return store.path_of({"practice", *name});
}

Result<std::vector<std::string>> list_practice_sessions(const std::string& tutorials) {
  StoreDir store = store_of(tutorials, "tutorial practice");
  auto entries = VTRY(store.list({"sessions"}));
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (!is_session_id(e.name) || e.stat.type != FileType::Directory) continue;
    // A session folder that has lost its play folder is left out without an error.
    if (store.open_folder({"sessions", e.name, kPracticePlay}, false).ok()) out.push_back(e.name);
  }
  // Ids sort as text, so the reversed list starts with the largest: one beginning "01B" comes
  // before one beginning "01A". This is newest first as long as ids begin with their time.
  std::sort(out.begin(), out.end());
  std::reverse(out.begin(), out.end());
  return out;
}

Status trash_practice(const std::string& tutorials, std::string_view id, vault::VaultState& open) {
  // This also checks the id, which is used as a plain entry name at the end.
  const std::string play = VTRY(practice_play_folder(tutorials, id, false));
  const std::string session = vault::parent_of(play);
  if (auto current = open.current(); current.ok()) {
    // Links in the path are resolved for the comparison, and the plain path serves when that
    // fails. With no folder open the check is skipped.
    auto real = fs().realpath(session);
    if (vault::is_within((*current)->root, real.ok() ? *real : session))
      return own_error(ErrorKind::ResourceBusy, kStopFirst);
  }
  // The folder that holds the sessions is opened as a vault of its own, so the session is one
  // entry at its top.
  auto sessions = VTRY(vault::open_vault_folder(vault::parent_of(session), std::make_shared<vault::OwnWrites>(),
                                                vault::join_path(tutorials, "trash")));
  return vault::trash_in_vault(*sessions, std::string(id));
}

// ---- Keeping a practice as a play

bool is_copy_name(std::string_view n) {
  // A NUL is refused as well, because it would cut the name short in a system call. Dots inside a
  // longer name, as in "a..b", are fine.
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\\') == std::string_view::npos && n.find('\0') == std::string_view::npos;
}

Status reserve_practice_copy(const vault::OpenVault& plays, std::string_view name) {
  if (!is_copy_name(name)) return own_error(ErrorKind::InvalidInput, kBadCopyName);
  VTRY(vault::check_same_folder(plays));
  const std::string path = VTRY(vault::resolve_inside(plays.root, name, "practice copy"));
  // One folder, never with its parents: an existing one (or a file, or a link) is refused.
  VTRY(fs().mkdir(path));
  (void)fs().fsync_dir(plays.root);
  return ok_status();
}

Status copy_practice_file(const std::string& tutorials, const std::optional<std::string>& id,
                          const std::optional<std::string>& legacy, const vault::OpenVault& plays,
                          std::string_view relative, std::string_view destination) {
  const std::string source = VTRY(practice_source_folder(tutorials, id, legacy));
  // The source is reopened relative to the parent of the tutorials folder. With "/data/tutorials"
  // the base is "/data", and a session leaves "tutorials/sessions/<id>/Practice Play" once the
  // leading slash is gone.
  const std::string base = vault::parent_of(tutorials);
  std::string sub = source.substr(base.size());
  while (!sub.empty() && sub.front() == '/') sub.erase(0, 1);
  StoreDir from(base, sub, "practice copy");
  auto names = VTRY(app_store::split_names(relative, "practice copy"));
  if (names.empty()) return app_store::escape_error("practice copy");

  // A file past the document limit is refused before anything is written.
  auto look = VTRY(from.stat(names));
  if (!look) return sys_error(ENOENT);
  if (look->type == FileType::Symlink) return app_store::link_error("practice copy");
  // Checking the size here spares reading a huge file; it is checked again after the read because
  // the file may have grown in between.
  if (look->size > vault::kMaxDocumentBytes) return vault::document_too_large();
  auto bytes = VTRY(from.read(names));
  if (!bytes) return sys_error(ENOENT);
  if (bytes->size() > vault::kMaxDocumentBytes) return vault::document_too_large();

  const std::string dest(destination);
  // A destination at the top of the Plays folder has no parent to make.
  if (std::string folder = vault::parent_of(dest); !folder.empty()) VTRY(vault::make_dir_in_vault(plays, folder));
  auto written = VTRY(vault::write_guarded(plays, dest, *bytes, std::string(), false));
  if (written.status != "ok") return own_error(ErrorKind::AlreadyExists, kDestinationExists);
  // Reading the file back compares what was stored, not what was sent. The practice itself is only
  // read, so it is unchanged whichever step fails.
  auto back = VTRY(vault::read_vault_file(plays, dest));
  if (back.size() != bytes->size() || back != *bytes) return own_error(ErrorKind::InvalidData, kCopyDiffers);
  return ok_status();
}

}  // namespace vorlandine::tutorials
