/*
 * Remembers the path and content hash of this process's writes, and tells whether content found
 * later at a path came from one of them. A writer calls note, then confirm, or forget to withdraw
 * it; a match uses the note up. One mutex guards the list and the id counter.
 */
#include "vault/own_writes.hpp"

#include "platform/fs_ops.hpp"
#include "vault/core.hpp"
#include "vault/file_ops.hpp"

namespace vorlandine::vault {

// The caller must hold mu_. Notes are appended in time order, so pruning can stop at the first one
// young enough.
void OwnWrites::prune_locked() {
  std::int64_t now = fs().steady_now_ms();
  while (!notes_.empty() && now - notes_.front().at_ms > kLifetimeMs) notes_.pop_front();
}

OwnWriteTicket OwnWrites::note(const std::string& absolute_path, const std::string& hash) {
  std::string key = path_key(absolute_path);
  std::lock_guard lk(mu_);
  std::uint64_t id = next_id_++;
  notes_.push_back(Note{key, hash, fs().steady_now_ms(), id});
  prune_locked();
  return OwnWriteTicket{key, id};
}

void OwnWrites::forget(const OwnWriteTicket& t) {
  std::lock_guard lk(mu_);
  for (auto it = notes_.begin(); it != notes_.end(); ++it)
    if (it->key == t.path_key && it->id == t.id) {
      notes_.erase(it);
      return;
    }
}

void OwnWrites::confirm(const OwnWriteTicket& t) {
  std::lock_guard lk(mu_);
  // Strictly less, so the confirmed note itself stays for the watcher to match.
  std::erase_if(notes_, [&](const Note& n) { return n.key == t.path_key && n.id < t.id; });
}

Result<OwnWriteMatch> OwnWrites::match(const std::string& absolute_path) {
  {
    std::lock_guard lk(mu_);
    prune_locked();
  }
  // Hashing reads the file, so it runs without the lock and does not hold up writers.
  std::string hash = VTRY(file_content_hash(absolute_path));
  bool own = match_hash(absolute_path, hash);
  return OwnWriteMatch{hash, own};
}

bool OwnWrites::match_hash(const std::string& absolute_path, const std::string& hash) {
  std::string key = path_key(absolute_path);
  std::lock_guard lk(mu_);
  prune_locked();
  // Searches from the newest note. A hit on id 5 also drops ids 1 to 4 for that path, while a
  // later id 6 stays.
  for (size_t i = notes_.size(); i-- > 0;) {
    if (notes_[i].key != key || notes_[i].hash != hash) continue;
    std::uint64_t id = notes_[i].id;
    std::erase_if(notes_, [&](const Note& n) { return n.key == key && n.id <= id; });
    return true;
  }
  return false;
}

std::size_t OwnWrites::size() {
  std::lock_guard lk(mu_);
  return notes_.size();
}

}  // namespace vorlandine::vault
