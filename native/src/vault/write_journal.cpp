#include "vault/write_journal.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "vault/json_record.hpp"

namespace vorlandine::vault {
namespace {

using ojson = nlohmann::ordered_json;

std::string dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

ojson identity_json(const FileIdentity& id) {
  ojson j;
  j["device"] = id.device;
  j["inode"] = id.inode;
  return j;
}

FileIdentity identity_from(const json::Value& v) {
  auto f = decode_struct(v, "FileIdentity",
                         {{"device", json::FieldType::U64}, {"inode", json::FieldType::U64}});
  return FileIdentity{(*f)[0]->u, (*f)[1]->u};
}

IoError unsafe_intent() {
  return own_error(ErrorKind::Other, "The unfinished save record could not be read safely.");
}

}  // namespace

std::string extension_of(std::string_view name) {
  size_t k = name.rfind('.');
  if (k == std::string_view::npos || k == 0) return {};
  return std::string(name.substr(k + 1));
}

std::string journal_dir_for(const std::string& app_data, const FileIdentity& folder) {
  return join_path(join_path(app_data, "transactions"), identity_text(folder));
}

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
  if (!valid_journal_id(id)) return own_error(ErrorKind::InvalidInput, "invalid saved-copy identifier");
  return resolve_inside(join_path(journal, "saved-copies"),
                        std::string(id) + "." + std::string(extension), "saved copy");
}

std::string encode_identity(const FileIdentity& id) { return dump(identity_json(id)); }

Result<FileIdentity> decode_identity(std::string_view text) {
  auto v = VTRY(json::parse(text));
  VTRY(json::decode_struct(v, "FileIdentity",
                           {{"device", json::FieldType::U64}, {"inode", json::FieldType::U64}}));
  return identity_from(v);
}

std::string encode_intent(const Intent& in) {
  ojson j;
  j["id"] = in.id;
  j["rel"] = in.rel;
  j["temporary"] = in.temporary;
  j["staged"] = identity_json(in.staged);
  j["baseline"] = in.baseline ? ojson(*in.baseline) : ojson(nullptr);
  j["new_hash"] = in.new_hash;
  j["created_ms"] = in.created_ms;
  return dump(j);
}

Result<Intent> decode_intent(std::string_view text) {
  auto v = VTRY(json::parse(text));
  using F = json::FieldType;
  auto f = VTRY(json::decode_struct(v, "Intent",
                                    {{"id", F::Str},
                                     {"rel", F::Str},
                                     {"temporary", F::Str},
                                     {"staged", F::Identity},
                                     {"baseline", F::OptStr},
                                     {"new_hash", F::Str},
                                     {"created_ms", F::U64}}));
  Intent in;
  in.id = f[0]->s;
  in.rel = f[1]->s;
  in.temporary = f[2]->s;
  in.staged = identity_from(*f[3]);
  if (f[4]) in.baseline = f[4]->s;
  in.new_hash = f[5]->s;
  in.created_ms = f[6]->u;
  return in;
}

std::string encode_saved_copy(const SavedCopy& c) {
  ojson j;
  j["id"] = c.id;
  j["rel"] = c.rel;
  j["hash"] = c.hash;
  j["createdMs"] = c.created_ms;
  return dump(j);
}

Result<SavedCopy> decode_saved_copy(std::string_view text) {
  auto v = VTRY(json::parse(text));
  using F = json::FieldType;
  auto f = VTRY(json::decode_struct(
      v, "SavedCopy", {{"id", F::Str}, {"rel", F::Str}, {"hash", F::Str}, {"createdMs", F::U64}}));
  return SavedCopy{f[0]->s, f[1]->s, f[2]->s, f[3]->u};
}

Result<std::vector<Intent>> list_intents(const std::string& journal) {
  std::string dir = join_path(journal, "writes");
  auto entries = fs().list_dir(dir);
  if (!entries.ok()) {
    if (entries.error().kind == ErrorKind::NotFound) return std::vector<Intent>{};
    return entries.take_error();
  }
  std::vector<Intent> out;
  for (const auto& e : *entries) {
    if (extension_of(e.name) != "json") continue;
    if (e.stat.type != FileType::Regular ||
        e.stat.size > kMaxIntentRecordBytes)
      return unsafe_intent();
    std::string path = join_path(dir, e.name);
    Fd fd(VTRY(fs().open(path, OpenMode::ReadNoFollow)));
    std::string text;
    char buf[8192];
    for (;;) {
      std::size_t n = VTRY(fs().read(fd.get(), buf, sizeof buf));
      if (n == 0) break;
      text.append(buf, n);
      if (text.size() > kMaxIntentRecordBytes) return unsafe_intent();
    }
    Intent in = VTRY(decode_intent(text));
    std::string own = VTRY(intent_record_path(journal, in.id));
    if (own != path)
      return own_error(ErrorKind::Other, "The unfinished save has a different identity.");
    out.push_back(std::move(in));
  }
  return out;
}

Status remove_intent_record(const std::string& journal, std::string_view id) {
  std::string path = VTRY(intent_record_path(journal, id));
  // Not flushed: a removal lost to a crash only settles the record once more.
  return fs().unlink(path);
}

Status discard_intent(const std::string& journal, const std::string& root, const Intent& intent) {
  std::string tmp = VTRY(resolve_inside(root, intent.temporary, "vault"));
  auto gone = fs().unlink(tmp);
  if (!gone.ok() && gone.error().kind != ErrorKind::NotFound) return gone;
  return remove_intent_record(journal, intent.id);
}

std::string write_lock_path(const std::string& journal, std::string_view rel) {
  return join_path(join_path(journal, "write-locks"), sha256_hex(path_key(rel)));
}

Result<LockGuard> take_write_lock(const std::string& journal, std::string_view rel) {
  return lock_file(write_lock_path(journal, rel), true);
}

namespace {

// Created new; an existing file with the same bytes counts as written.
Status write_once(const std::string& path, std::string_view bytes) {
  auto w = write_journal_record(path, bytes);
  if (w.ok() || w.error().kind != ErrorKind::AlreadyExists) return w;
  std::string existing = VTRY(read_file(path));
  if (existing == bytes) return ok_status();
  return w;
}

}  // namespace

Status keep_saved_copy(const std::string& journal, const Intent& intent, std::string_view bytes) {
  std::string h = sha256_hex(bytes);
  std::string id = intent.id + "-" + h;
  VTRY(write_once(VTRY(saved_copy_path(journal, id, "bytes")), bytes));
  SavedCopy rec{id, intent.rel, "sha256:" + h, intent.created_ms};
  VTRY(write_once(VTRY(saved_copy_path(journal, id, "json")), encode_saved_copy(rec)));
  return ok_status();
}

Result<std::vector<SavedCopy>> saved_copies(const std::string& journal) {
  std::string dir = join_path(journal, "saved-copies");
  auto entries = fs().list_dir(dir);
  if (!entries.ok()) {
    if (entries.error().kind == ErrorKind::NotFound) return std::vector<SavedCopy>{};
    return entries.take_error();
  }
  std::vector<SavedCopy> out;
  for (const auto& e : *entries) {
    if (extension_of(e.name) != "json") continue;
    if (e.stat.type != FileType::Regular ||
        e.stat.size > kMaxIntentRecordBytes)
      return own_error(ErrorKind::Other, "A saved copy's details could not be read safely.");
    std::string path = join_path(dir, e.name);
    Fd fd(VTRY(fs().open(path, OpenMode::ReadNoFollow)));
    std::string text;
    char buf[8192];
    for (;;) {
      std::size_t n = VTRY(fs().read(fd.get(), buf, sizeof buf));
      if (n == 0) break;
      text.append(buf, n);
    }
    SavedCopy c = VTRY(decode_saved_copy(text));
    std::string own = VTRY(saved_copy_path(journal, c.id, "json"));
    if (own != path) return own_error(ErrorKind::Other, "A saved copy has a different identity.");
    out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(), [](const SavedCopy& a, const SavedCopy& b) {
    if (a.created_ms != b.created_ms) return a.created_ms > b.created_ms;
    return a.id < b.id;
  });
  return out;
}

Result<std::string> read_saved_copy(const std::string& journal, std::string_view id) {
  std::string rec_path = VTRY(saved_copy_path(journal, id, "json"));
  std::string bytes_path = VTRY(saved_copy_path(journal, id, "bytes"));
  SavedCopy c = VTRY(decode_saved_copy(VTRY(read_file(rec_path))));
  std::string bytes = VTRY(read_file(bytes_path));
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
