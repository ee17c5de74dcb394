/*
 * Works on items in the open folder: lists, reads, looks up, trashes and creates them. Relative
 * paths pass through vault_path first, and a refusal ends the call before the item is touched.
 * Reads go down from read_vault_text to read_vault_file to read_document, which repeats one
 * complete attempt while another program holds the file. reveal_in_explorer stands apart: it takes
 * an absolute path and no vault.
 */
#include "vault/listing.hpp"

#include <algorithm>
#include <cerrno>

#include "platform/reveal.hpp"
#include "platform/trash.hpp"
#include "vault/io_error.hpp"
#include "vault/sync_names.hpp"

namespace vorlandine::vault {
namespace {

bool name_is_artifact(const std::string& n) {
  return is_syncthing_artifact(n) || is_sync_conflict_name(n) || is_temp_name(n);
}

// An empty dir is the open folder itself: "" with "a.md" gives "a.md", without a leading slash,
// and "Play" gives "Play/a.md".
std::string join_rel(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

IoError too_large() {
  return document_too_large();
}

}  // namespace

Result<std::vector<VaultEntry>> list_vault_dir(const OpenVault& vault, const std::string& rel_dir) {
  std::string dir = VTRY(vault_path(vault, rel_dir));
  auto entries = VTRY(fs().list_dir(dir));
  // Taken from the resolved path, so the spelling of rel_dir does not reach the entries.
  std::string rel_base = relative_text(vault.root, dir);
  std::vector<VaultEntry> out;
  std::vector<std::string> placeholders;
  for (const auto& e : entries) {
    // The lossy name is for matching and showing; the path check below joins the raw bytes of
    // e.name.
    std::string name = utf8_lossy(e.name);
    if (is_temp_name(name)) continue;
    // The program's own data, unless the folder is a practice play inside it.
    if (is_within(join_path(dir, e.name), vault.app_data) && !is_within(vault.root, vault.app_data)) continue;
    // ".Gone.md.icloud" has 15 bytes, so substr(1, 7) gives "Gone.md". "..icloud" has 8 and would
    // leave an empty name, so it stays an ordinary entry.
    if (name.size() > 8 && name[0] == '.' && name.compare(name.size() - 7, 7, ".icloud") == 0) {
      placeholders.push_back(name.substr(1, name.size() - 8));
      continue;
    }
    VaultEntry v;
    v.name = name;
    v.rel_path = join_rel(rel_base, name);
    v.is_dir = e.stat.type == FileType::Directory;
    v.is_sync_artifact = name_is_artifact(name);
    // A time before 1970 stays unset, since the unsigned cast would wrap it to a huge value.
    if (e.stat.mtime_sec >= 0)
      v.modified_ms = static_cast<std::uint64_t>(e.stat.mtime_sec) * 1000 +
                      static_cast<std::uint64_t>(e.stat.mtime_nsec) / 1'000'000;
    out.push_back(std::move(v));
  }
  // Done after the loop because the real file may be listed later than its placeholder. The match
  // is by exact bytes.
  for (const auto& x : placeholders) {
    bool present = std::any_of(out.begin(), out.end(), [&](const VaultEntry& v) { return v.name == x; });
    if (present) continue;
    out.push_back(VaultEntry{x, join_rel(rel_base, x), false, name_is_artifact(x), std::nullopt});
  }
  // Byte order puts "Act 10" before "Act 2" and "Zeta" before "alpha".
  std::stable_sort(out.begin(), out.end(),
                   [](const VaultEntry& a, const VaultEntry& b) { return a.name < b.name; });
  return out;
}

namespace {

Result<std::string> read_document_once(const std::string& path) {
  // Looking before opening keeps a pipe from blocking the open. A failed lstat is passed over, so
  // the open reports the error.
  auto st = fs().lstat(path);
  if (st.ok() && st->type != FileType::Regular)
    return own_error(ErrorKind::InvalidInput, "This document is not a regular file.");
  auto opened = fs().open(path, OpenMode::ReadNoFollow);
  if (!opened.ok()) {
    if (opened.error().code == ELOOP)
      return own_error(ErrorKind::InvalidInput, "This document is not a regular file.");
    return opened.take_error();
  }
  Fd fd(*opened);
  // The path may have changed since lstat, so the opened descriptor is checked too.
  auto fst = VTRY(fs().fstat(fd.get()));
  if (fst.type != FileType::Regular)
    return own_error(ErrorKind::InvalidInput, "This document is not a regular file.");
  if (fst.size > kMaxDocumentBytes) return too_large();
  std::string out;
  char buf[65536];
  for (;;) {
    std::size_t n = VTRY(fs().read(fd.get(), buf, sizeof buf));
    if (n == 0) break;
    out.append(buf, n);
    // The file can grow after fstat, so the limit is applied again to the bytes read.
    if (out.size() > kMaxDocumentBytes) return too_large();
  }
  return out;
}

}  // namespace

Result<std::string> read_document(const std::string& path) {
  // Another program may hold the file while it is opened, looked at or read.
  return with_retries<std::string>([&]() { return read_document_once(path); }, is_sharing_error);
}

Result<std::string> read_vault_file(const OpenVault& vault, const std::string& rel) {
  std::string path = VTRY(vault_path(vault, rel));
  // Checked before reading, so a file still in iCloud gets its own message, not "No such file or
  // directory".
  VTRY(refuse_icloud_placeholder(path));
  return read_document(path);
}

Result<ReadResult> read_vault_text(const OpenVault& vault, const std::string& rel) {
  std::string bytes = VTRY(read_vault_file(vault, rel));
  if (!is_valid_utf8(bytes)) return own_error(ErrorKind::InvalidData, "file is not valid UTF-8");
  // Hashed before bytes is moved into the result.
  std::string hash = content_hash(bytes);
  return ReadResult{std::move(bytes), std::move(hash)};
}

// A refused path answers false, just like a missing one.
bool exists_in_vault(const OpenVault& vault, const std::string& rel) {
  auto path = vault_path(vault, rel);
  if (!path.ok()) return false;
  if (fs().stat(*path).ok()) return true;
  return is_icloud_placeholder(*path);
}

Status trash_in_vault(const OpenVault& vault, const std::string& rel) {
  std::string path = VTRY(vault_path(vault, rel));
  // The open folder itself is never sent to the Trash.
  if (path == vault.root || relative_text(vault.root, path).empty())
    return own_error(ErrorKind::PermissionDenied,
                     "The open folder itself cannot be moved to the Trash.");
  auto r = trash_facility().trash(path);
  if (!r.ok())
    return own_error(ErrorKind::Other, "Error during a `trash` operation: " + r.error().text);
  return ok_status();
}

Status make_dir_in_vault(const OpenVault& vault, const std::string& rel) {
  std::string path = VTRY(vault_path(vault, rel));
  return ensure_journal_dir(path);
}

Status reveal_in_explorer(const std::string& absolute_path) {
  auto r = reveal_path(absolute_path);
  if (!r.ok()) return r.take_error();
  return ok_status();
}

}  // namespace vorlandine::vault
