/*
 * Keeps the bookkeeping of saves in one journal folder: intent records in "writes", lock files in
 * "write-locks", and saved copies in "saved-copies", each a .bytes file with a .json record.
 * Encoders and decoders turn the structs into JSON and back, and the path builders check an id
 * before it becomes part of a file name. The listing functions go the other way: they decode a
 * record, rebuild its path from the id inside and compare that with the file it came from. An
 * intent is written first, then removed or discarded by id. State is kept on disk and reached
 * through fs().
 */
#include "vault/write_journal.hpp"

#include <algorithm>
#include <cctype>

#include "vault/json_record.hpp"

namespace vorlandine::vault {
namespace {

using json::dump_record;
using json::identity_json;
using json::ojson;

IoError unsafe_intent() {
  return own_error(ErrorKind::Other, "The unfinished save record could not be read safely.");
}

}  // namespace

std::string extension_of(std::string_view name) {
  size_t k = name.rfind('.');
  // A leading dot alone makes no extension, so ".json" gives an empty string, as does "a.";
  // "a.tar.gz" gives "gz", and "abc.json.unreadable" gives "unreadable".
  if (k == std::string_view::npos || k == 0) return {};
  return std::string(name.substr(k + 1));
}

namespace {
// Whether one record reads whole, within its bound, and passes `check`.
bool each_journal_record_file(const std::string& path, const FileStat& st, std::size_t max_bytes,
                              const std::function<Status(const std::string& path, std::string text)>& check) {
  if (st.type != FileType::Regular || st.size > max_bytes) return false;
  auto opened = fs().open(path, OpenMode::ReadNoFollow);
  if (!opened.ok()) return false;
  Fd fd(*opened);
  std::string text;
  char buf[8192];
  for (;;) {
    auto n = fs().read(fd.get(), buf, sizeof buf);
    if (!n.ok()) return false;
    if (*n == 0) break;
    text.append(buf, *n);
    // Checked after every block, so memory stays within the limit plus one buffer: 65536 + 8192
    // bytes for intent records.
    if (text.size() > max_bytes) return false;
  }
  // Only success or failure matters to the caller, so the error's own text is dropped here.
  return check(path, std::move(text)).ok();
}
}  // namespace

// Stops at the first failure, whether from the folder, a file or `take`, and returns it. Records
// already handed to `take` stay handled, so a caller that collects them must throw its partial
// list away.
Status each_journal_record(const std::string& dir, std::size_t max_bytes, const IoError& unsafe,
                           const std::function<Status(const std::string& path, std::string text)>& take) {
  auto entries = fs().list_dir(dir);
  if (!entries.ok()) {
    if (entries.error().kind == ErrorKind::NotFound) return ok_status();
    return entries.take_error();
  }
  for (const auto& e : *entries) {
    // The match is exact and case-sensitive. Spare files, probes and records already set aside end
    // in another extension and are passed over before their type or size is looked at.
    if (extension_of(e.name) != "json") continue;
    if (e.stat.type != FileType::Regular || e.stat.size > max_bytes) return unsafe;
    std::string path = join_path(dir, e.name);
    Fd fd(VTRY(fs().open(path, OpenMode::ReadNoFollow)));
    std::string text;
    char buf[8192];
    for (;;) {
      std::size_t n = VTRY(fs().read(fd.get(), buf, sizeof buf));
      if (n == 0) break;
      text.append(buf, n);
      // The listing's size may be stale: a record that grew since is refused all the same.
      if (text.size() > max_bytes) return unsafe;
    }
    VTRY(take(path, std::move(text)));
  }
  return ok_status();
}

Result<std::vector<std::string>> set_aside_unreadable_records(
    const std::string& dir, std::size_t max_bytes,
    const std::function<Status(const std::string& path, std::string text)>& check) {
  std::vector<std::string> aside;
  auto entries = fs().list_dir(dir);
  if (!entries.ok()) {
    if (entries.error().kind == ErrorKind::NotFound) return aside;
    return entries.take_error();
  }
  for (const auto& e : *entries) {
    if (extension_of(e.name) != "json") continue;
    std::string path = join_path(dir, e.name);
    // A failed open or read counts as unreadable here just as bad content does.
    bool readable = each_journal_record_file(path, e.stat, max_bytes, check);
    if (readable) continue;
    // The suffix goes after ".json", so "abc.json" becomes "abc.json.unreadable" and its extension
    // no longer matches. An earlier set-aside file of that name is replaced. The loop walks a
    // listing taken beforehand, so renaming does not disturb it.
    VTRY(fs().rename(path, path + ".unreadable", RenameMode::Replace));
    aside.push_back(e.name);
  }
  // One flush covers all the renames, and a folder where nothing moved is not flushed.
  if (!aside.empty()) VTRY(fs().fsync_dir(dir));
  return aside;
}

// Keyed by the folder's identity rather than its path, so a folder that is renamed in place still
// finds its journal.
std::string journal_dir_for(const std::string& app_data, const FileIdentity& folder) {
  return join_path(join_path(app_data, "transactions"), identity_text(folder));
}

// Hex digits and dashes leave no way to write a slash or a dot, so an id cannot name another
// folder or bring its own extension. The length must also fit saved-copy ids, which add a dash and
// 64 hash digits: an intent id of 95 characters gives exactly 160.
bool valid_journal_id(std::string_view id) {
  if (id.empty() || id.size() > 160) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

Result<std::string> intent_record_path(const std::string& journal, std::string_view id) {
  if (!valid_journal_id(id)) return own_error(ErrorKind::InvalidInput, "invalid write identifier");
  return join_path(join_path(journal, "writes"), std::string(id) + ".json");
}

Result<std::string> saved_copy_path(const std::string& journal, std::string_view id,
                                    std::string_view extension) {
  // The same id with "bytes" and with "json" names the two halves of one copy.
  if (!valid_journal_id(id)) return own_error(ErrorKind::InvalidInput, "invalid saved-copy identifier");
  return resolve_inside(join_path(journal, "saved-copies"),
                        std::string(id) + "." + std::string(extension), "saved copy");
}

std::string encode_identity(const FileIdentity& id) { return dump_record(identity_json(id)); }

Result<FileIdentity> decode_identity(std::string_view text) {
  return json::read_record(text, "FileIdentity", json::kIdentityFields, [](const Fields& f) {
    return FileIdentity{f.u64("device"), f.u64("inode")};
  });
}

// Keys are written in the order they are assigned. decode_intent lists the same names in the same
// order and can also read a plain array by position, so the two must change together.
std::string encode_intent(const Intent& in) {
  ojson j;
  j["id"] = in.id;
  j["rel"] = in.rel;
  j["temporary"] = in.temporary;
  j["staged"] = identity_json(in.staged);
  j["baseline"] = json::optional_json(in.baseline);
  j["new_hash"] = in.new_hash;
  j["created_ms"] = in.created_ms;
  return dump_record(j);
}

Result<Intent> decode_intent(std::string_view text) {
  return json::read_record(text, "Intent", {"id", "rel", "temporary", "staged", "baseline", "new_hash", "created_ms"},
                           [](const Fields& f) {
                             Intent in;
                             in.id = f.text("id");
                             in.rel = f.text("rel");
                             in.temporary = f.text("temporary");
                             in.staged = json::identity_field(f, "staged");
                             // The one optional field: null and a missing key both give an empty
                             // baseline, while any other missing field fails the record.
                             in.baseline = f.opt_text("baseline");
                             in.new_hash = f.text("new_hash");
                             in.created_ms = f.u64("created_ms");
                             return in;
                           });
}

std::string encode_saved_copy(const SavedCopy& c) {
  ojson j;
  j["id"] = c.id;
  j["rel"] = c.rel;
  j["hash"] = c.hash;
  // This key is spelled differently from the intent's "created_ms"; decode_saved_copy asks for the
  // same spelling.
  j["createdMs"] = c.created_ms;
  return dump_record(j);
}

Result<SavedCopy> decode_saved_copy(std::string_view text) {
  return json::read_record(text, "SavedCopy", {"id", "rel", "hash", "createdMs"}, [](const Fields& f) {
    return SavedCopy{f.text("id"), f.text("rel"), f.text("hash"), f.u64("createdMs")};
  });
}

Result<std::vector<std::string>> set_aside_unreadable_intents(const std::string& journal) {
  // Records are put in place whole, so one that cannot be read is damaged, never half-written.
  auto aside = VTRY(set_aside_unreadable_records(
      join_path(journal, "writes"), kMaxIntentRecordBytes, [&](const std::string& path, std::string text) -> Status {
        Intent in = VTRY(decode_intent(text));
        // Repeats the identity test of list_intents, so a record that decodes but sits under
        // another id's name is set aside too.
        if (VTRY(intent_record_path(journal, in.id)) != path) return unsafe_intent();
        return ok_status();
      }));
  for (auto& name : aside) name = "writes/" + name;
  return aside;
}

// One refused record fails the whole list, and no partial result is returned.
// set_aside_unreadable_intents can be run first to move such records out of the way.
Result<std::vector<Intent>> list_intents(const std::string& journal) {
  std::vector<Intent> out;
  VTRY(each_journal_record(
      join_path(journal, "writes"), kMaxIntentRecordBytes, unsafe_intent(),
      [&](const std::string& path, std::string text) -> Status {
        Intent in = VTRY(decode_intent(text));
        std::string own = VTRY(intent_record_path(journal, in.id));
        // Removal works from the id alone, so a file abc.json holding the id "abd" would later
        // retire the wrong record.
        if (own != path)
          return own_error(ErrorKind::Other, "The unfinished save has a different identity.");
        out.push_back(std::move(in));
        return ok_status();
      }));
  return out;
}

std::string spare_intent_path(const std::string& journal) {
  // Ends in ".tmp", so the listings do not take the spare for a record.
  return join_path(join_path(journal, "writes"), ".spare.tmp");
}

Status write_intent_record(const std::string& journal, const Intent& intent, bool flush_folder) {
  std::string path = VTRY(intent_record_path(journal, intent.id));
  return write_journal_record_reusing(path, encode_intent(intent), spare_intent_path(journal), flush_folder);
}

Status remove_intent_record(const std::string& journal, std::string_view id) {
  std::string path = VTRY(intent_record_path(journal, id));
  return retire_journal_record(path, spare_intent_path(journal));
}

// The temporary file goes first and the record last. If this stops in between, the record still
// names what is left and the call can be repeated; the other order could leave a temporary file
// that no record mentions.
Status discard_intent(const std::string& journal, const std::string& root, const Intent& intent) {
  std::string tmp = VTRY(resolve_inside(root, intent.temporary, "vault"));
  auto gone = fs().unlink(tmp);
  // A temporary file that is already gone counts as removed, which lets a repeated discard go on
  // to the record.
  if (!gone.ok() && gone.error().kind != ErrorKind::NotFound) return gone;
  return remove_intent_record(journal, intent.id);
}

std::string write_lock_path(const std::string& journal, std::string_view rel) {
  // Hashing gives a flat name of 64 characters however deep the path is. Paths with an equal key,
  // such as "A.md" and "a.md", share one lock.
  return join_path(join_path(journal, "write-locks"), sha256_hex(path_key(rel)));
}

// A lock that is already held answers WouldBlock instead of waiting.
Result<LockGuard> take_write_lock(const std::string& journal, std::string_view rel) {
  return lock_file(write_lock_path(journal, rel), true);
}

namespace {

// Created new; an existing file with the same bytes counts as written.
Status write_once(const std::string& path, std::string_view bytes) {
  auto w = write_journal_record(path, bytes);
  if (w.ok() || w.error().kind != ErrorKind::AlreadyExists) return w;
  std::string existing = VTRY(read_file(path));
  // Different bytes under the same name are left untouched, and the caller gets the AlreadyExists
  // error.
  if (existing == bytes) return ok_status();
  return w;
}

}  // namespace

Status keep_saved_copy(const std::string& journal, const Intent& intent, std::string_view bytes) {
  std::string h = sha256_hex(bytes);
  // The content's hash is part of the id, so keeping the same bytes again finds the same files,
  // while other bytes of the same save get a copy of their own.
  std::string id = intent.id + "-" + h;
  // Bytes come before the record because listings look only at records. A stop in between leaves
  // an unlisted file, and a repeated call accepts it and adds the record.
  VTRY(write_once(VTRY(saved_copy_path(journal, id, "bytes")), bytes));
  SavedCopy rec{id, intent.rel, "sha256:" + h, intent.created_ms};
  VTRY(write_once(VTRY(saved_copy_path(journal, id, "json")), encode_saved_copy(rec)));
  return ok_status();
}

bool saved_copy_exists(const std::string& journal, const Intent& intent) {
  auto entries = fs().list_dir(join_path(journal, "saved-copies"));
  if (!entries.ok()) return false;
  // The dash ends the id, so intent "1a" does not match a copy belonging to "1ab". Either half of
  // a copy is enough for a match, and a folder that cannot be listed answers false.
  const std::string prefix = intent.id + "-";
  for (const auto& e : *entries)
    if (e.name.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

Status check_saved_copies_writable(const std::string& journal) {
  const std::string dir = join_path(journal, "saved-copies");
  VTRY(ensure_journal_dir(dir));
  // The unique part keeps two checks at once from colliding, since the file must be created new.
  const std::string probe = join_path(dir, ".probe." + unique_suffix() + ".tmp");
  Fd fd(VTRY(fs().open(probe, OpenMode::CreateNew, 0600)));
  (void)fd.close();
  (void)fs().unlink(probe);
  return ok_status();
}

// Reads the records only; whether the bytes still match is tested when read_saved_copy opens one.
Result<std::vector<SavedCopy>> saved_copies(const std::string& journal) {
  std::vector<SavedCopy> out;
  VTRY(each_journal_record(
      join_path(journal, "saved-copies"), kMaxIntentRecordBytes,
      own_error(ErrorKind::Other, "A saved copy's details could not be read safely."),
      [&](const std::string& path, std::string text) -> Status {
        SavedCopy c = VTRY(decode_saved_copy(text));
        std::string own = VTRY(saved_copy_path(journal, c.id, "json"));
        if (own != path) return own_error(ErrorKind::Other, "A saved copy has a different identity.");
        out.push_back(std::move(c));
        return ok_status();
      }));
  std::stable_sort(out.begin(), out.end(), [](const SavedCopy& a, const SavedCopy& b) {
    if (a.created_ms != b.created_ms) return a.created_ms > b.created_ms;
    // Ids settle equal times, so the order does not depend on how the folder was listed.
    return a.id < b.id;
  });
  return out;
}

Result<std::string> read_saved_copy(const std::string& journal, std::string_view id) {
  std::string rec_path = VTRY(saved_copy_path(journal, id, "json"));
  std::string bytes_path = VTRY(saved_copy_path(journal, id, "bytes"));
  SavedCopy c = VTRY(decode_saved_copy(VTRY(read_file(rec_path))));
  std::string bytes = VTRY(read_file(bytes_path));
  // The record must carry the requested id and the bytes must still have the recorded hash;
  // otherwise nothing is returned.
  if (c.id != id || content_hash(bytes) != c.hash)
    return own_error(ErrorKind::Other, "The saved copy could not be verified.");
  return bytes;
}

}  // namespace vorlandine::vault

namespace vorlandine::vault {

Result<std::string> read_saved_copy_text(const std::string& journal, std::string_view id) {
  std::string bytes = VTRY(read_saved_copy(journal, id));
  if (!is_valid_utf8(bytes)) return own_error(ErrorKind::InvalidData, "The saved copy is not valid UTF-8.");
  return bytes;
}

}  // namespace vorlandine::vault
