/*
 * Keeps one snapshot per script and owner, and lets this process read, write or remove it only
 * while the registry holds that owner's lock. write_recovery takes a lock for a live session;
 * scan_recovery_folder takes the locks it finds free and marks them claimed. Reading and removing
 * then accept an entry of either kind, while writing refuses a claimed one. The registry mutex is
 * held across each lookup and the file work that follows, so an entry cannot vanish between them.
 */
#include "recovery/recovery_store.hpp"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "play_store/play_store.hpp"
#include "vault/core.hpp"
#include "vault/io_error.hpp"

namespace vorlandine::recovery {

namespace {

constexpr std::string_view kSuffix = ".snapshot";

struct Claim {
  vault::LockGuard lock;
  app_store::StoreDir store;
  std::vector<std::string> lock_names;
  bool claimed = false;  // an earlier session's, taken by a list
};

// One registry for the process: a snapshot's full path to the lock that lets
// this process touch it. Held from the lookup through the file operation.
std::mutex registry_mu;
std::map<std::string, Claim>& registry() {
  static std::map<std::string, Claim> claims;
  return claims;
}

// Kept outside the recovery folder, so a scan of snapshots does not meet lock files.
std::vector<std::string> lock_path(std::string_view script_id, std::string_view owner) {
  return {"recovery-owners", std::string(script_id), std::string(owner) + ".lock"};
}

// The lock file goes while it is still held, so no one else ever locks a
// file that is about to vanish.
void let_go(Claim& c) {
  // A failed removal is ignored, since the lock must be released either way.
  if (c.lock.held()) (void)c.store.remove_file(c.lock_names);
  c.lock.release();
}

void drop(const std::string& key) {
  auto& reg = registry();
  auto it = reg.find(key);
  if (it == reg.end()) return;
  let_go(it->second);
  reg.erase(it);
}

// An older entry is dropped first, because emplace would keep it and discard the new lock.
void enter(const std::string& key, Claim c) {
  drop(key);
  registry().emplace(key, std::move(c));
}

// Gives the id before the suffix: "a1.snapshot" yields a1. ".snapshot" alone is too short, and
// "a.b.snapshot" fails because a dot is not allowed in an id.
std::optional<std::string> stem_of(std::string_view name) {
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  std::string stem(name.substr(0, name.size() - kSuffix.size()));
  if (!play_store::is_store_id(stem)) return std::nullopt;
  return stem;
}

IoError fixed(const char* text) { return own_error(ErrorKind::Other, text); }

}  // namespace

Result<std::vector<std::string>> recovery_file_path(std::string_view script_id, std::string_view owner) {
  if (!play_store::is_store_id(script_id) || !play_store::is_store_id(owner))
    return own_error(ErrorKind::InvalidInput, kInvalidIdentity);
  if (owner == kLegacyOwner) return std::vector<std::string>{"recovery", std::string(script_id) + std::string(kSuffix)};
  return std::vector<std::string>{"recovery", std::string(script_id), std::string(owner) + std::string(kSuffix)};
}

Status write_recovery(const app_store::StoreDir& store, std::string_view script_id, std::string_view owner,
                      std::string_view content) {
  if (owner == kLegacyOwner) return own_error(ErrorKind::PermissionDenied, kLegacyReadOnly);
  auto names = VTRY(recovery_file_path(script_id, owner));
  const std::string key = store.path_of(names);
  std::lock_guard guard(registry_mu);
  auto& reg = registry();
  auto it = reg.find(key);
  // A live entry was locked by an earlier write, so the snapshot is overwritten without locking
  // again.
  if (it != reg.end()) {
    if (it->second.claimed) return fixed(kEarlierOwner);
    return store.write(names, content);
  }
  // The lock comes before the look at the file, so no other session that takes this lock can
  // create the snapshot in between. A lock held elsewhere ends the call here with the lock's own
  // error.
  Claim c{VTRY(store.lock(lock_path(script_id, owner))), store, lock_path(script_id, owner), false};
  auto there = store.stat(names);
  // A stat that failed counts like a file that is there: the lock is given back before either
  // error is answered.
  if (!there.ok() || *there) {
    // Left by a session that is gone: its words are for a list to claim, not to overwrite.
    let_go(c);
    if (!there.ok()) return there.take_error();
    return fixed(kOwnerInUse);
  }
  // Entered before the write, so a write that fails still leaves the owner held and the next one
  // takes the short way above.
  enter(key, std::move(c));
  return store.write(names, content);
}

Result<std::optional<std::string>> read_recovery(const app_store::StoreDir& store, std::string_view script_id,
                                                 std::string_view owner) {
  auto names = VTRY(recovery_file_path(script_id, owner));
  const std::string key = store.path_of(names);
  std::lock_guard guard(registry_mu);
  auto there = VTRY(store.stat(names));
  if (!there) return std::optional<std::string>();
  if (!registry().count(key)) return fixed(kNotClaimed);
  auto got = VTRY(store.read(names));
  if (got && !vault::is_valid_utf8(*got)) return std::optional<std::string>();
  return got;
}

Status remove_recovery(const app_store::StoreDir& store, std::string_view script_id, std::string_view owner) {
  auto names = VTRY(recovery_file_path(script_id, owner));
  const std::string key = store.path_of(names);
  std::lock_guard guard(registry_mu);
  auto there = VTRY(store.stat(names));
  // Removing what is not there succeeds and leaves an entry, if there is one, as it is.
  if (!there) return ok_status();
  auto it = registry().find(key);
  if (it == registry().end()) return fixed(kOtherSession);
  VTRY(store.remove(names));
  // A live session keeps its owner for its next snapshot.
  if (it->second.claimed) drop(key);
  return ok_status();
}

Status release_recovery(const app_store::StoreDir& store, std::string_view script_id, std::string_view owner) {
  auto names = VTRY(recovery_file_path(script_id, owner));
  std::lock_guard guard(registry_mu);
  drop(store.path_of(names));
  return ok_status();
}

void release_all_recovery() {
  std::lock_guard guard(registry_mu);
  // Entries are let go in place and erased together afterwards, since drop would erase from the
  // map under this loop.
  for (auto& [key, claim] : registry()) let_go(claim);
  registry().clear();
}

Result<std::vector<RecoveryFile>> scan_recovery_folder(const app_store::StoreDir& store,
                                                       const std::optional<std::string>& script_id,
                                                       std::vector<UnreadableSnapshot>* unreadable) {
  if (script_id && !play_store::is_store_id(*script_id)) return own_error(ErrorKind::InvalidInput, kInvalidScriptId);
  struct Found {
    std::string script_id, owner;
  };
  // Names are gathered first, without the registry lock; a file that goes before its turn below is
  // dropped there.
  std::vector<Found> found;
  for (const auto& name : VTRY(play_store::list_store_names(store, {"recovery"}))) {
    if (auto legacy = stem_of(name)) {
      found.push_back({*legacy, kLegacyOwner});
    } else if (play_store::is_store_id(name)) {
      for (const auto& inner : VTRY(play_store::list_store_names(store, {"recovery", name}))) {
        auto owner = stem_of(inner);
        // recovery/s1/legacy.snapshot is passed over: recovery_file_path would turn its owner back
        // into recovery/s1.snapshot, another file.
        if (owner && *owner != kLegacyOwner) found.push_back({name, *owner});
      }
    }
  }
  std::vector<RecoveryFile> out;
  std::lock_guard guard(registry_mu);
  for (const auto& f : found) {
    if (script_id && f.script_id != *script_id) continue;
    auto names = VTRY(recovery_file_path(f.script_id, f.owner));
    const std::string key = store.path_of(names);
    auto it = registry().find(key);
    // A snapshot claimed by an earlier scan is read again rather than locked again.
    if (it != registry().end()) {
      if (!it->second.claimed) continue;  // this session's own live words
    } else {
      auto lock = store.lock(lock_path(f.script_id, f.owner));
      if (!lock.ok()) {
        if (lock.error().kind == ErrorKind::WouldBlock) continue;  // its session is alive
        // Other lock errors end the whole scan; claims entered so far stay in the registry for the
        // next one.
        return lock.take_error();
      }
      enter(key, Claim{std::move(*lock), store, lock_path(f.script_id, f.owner), true});
    }
    auto got = store.read(names);
    // Gone since the listing: the claim and its lock file go too, as there is nothing left to
    // guard.
    if (got.ok() && !*got) {
      drop(key);
      continue;
    }
    // One damaged snapshot (a link, a fifo, bytes that are not UTF-8) never hides
    // the others: it is named and left where it is, still claimed, so that it may
    // be removed.
    std::optional<std::string> why;
    if (!got.ok()) why = vault::describe_io_error(got.take_error());
    else if (!vault::is_valid_utf8(**got)) why = "stream did not contain valid UTF-8";
    if (why) {
      if (unreadable) unreadable->push_back({f.script_id, f.owner, *why});
      std::fprintf(stderr, "vorlandine: the recovery snapshot %s could not be read: %s\n",
                   vault::utf8_lossy(vault::join_path("recovery", f.script_id + "/" + f.owner)).c_str(), why->c_str());
      continue;
    }
    out.push_back({f.script_id, f.owner, std::move(**got)});
  }
  return out;
}

}  // namespace vorlandine::recovery
