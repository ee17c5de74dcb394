/*
 * Turns the engine's results into JSON for the page and builds the answer to a started move. Keys
 * come out in the order they are assigned, because ojson keeps insertion order, so moving an
 * assignment changes the text the page gets. Lists of results go through to_json_list, which calls
 * the overload for the element type.
 */
#include "vault/records.hpp"

#include "vault/io_error.hpp"
#include "vault/json_record.hpp"

namespace vorlandine::vault {
using json::optional_json;

ojson to_json(const WriteOutcome& o) {
  ojson j;
  j["status"] = o.status;
  j["hash"] = o.hash;
  return j;
}

ojson to_json(const ReadResult& r) {
  ojson j;
  j["content"] = r.content;
  j["hash"] = r.hash;
  return j;
}

ojson to_json(const PendingMove& m) {
  ojson j;
  j["id"] = m.id;
  j["from"] = m.from;
  j["to"] = m.to;
  j["manifest"] = optional_json(m.manifest);
  j["payload"] = optional_json(m.payload);
  return j;
}

ojson to_json(const OpenResult& r) {
  ojson j;
  j["root"] = r.root;
  j["identity"] = r.identity;
  j["moves"] = to_json_list(r.moves);
  j["conflicts"] = r.conflicts;
  // setAside and settledSaves appear only when they hold something, so a reader must allow for
  // their absence; moves and conflicts are written even when empty.
  if (!r.set_aside.empty()) j["setAside"] = r.set_aside;
  if (!r.settled.empty()) {
    ojson settled = ojson::array();
    for (const auto& s : r.settled) {
      ojson one;
      one["relPath"] = s.rel;
      one["outcome"] = s.outcome;
      settled.push_back(std::move(one));
    }
    j["settledSaves"] = std::move(settled);
  }
  return j;
}

ojson to_json(const SavedCopy& c) {
  ojson j;
  j["id"] = c.id;
  j["rel"] = c.rel;
  j["hash"] = c.hash;
  j["createdMs"] = c.created_ms;
  return j;
}

ojson to_json(const VaultEntry& e) {
  ojson j;
  j["name"] = e.name;
  j["relPath"] = e.rel_path;
  j["isDir"] = e.is_dir;
  j["isSyncArtifact"] = e.is_sync_artifact;
  // An unknown time becomes null and a time of 0 stays 0. Both branches are wrapped in ojson so
  // that the conditional has one type.
  j["modifiedMs"] = e.modified_ms ? ojson(*e.modified_ms) : ojson(nullptr);
  return j;
}

ojson to_json(const PlayDir& d) {
  ojson j;
  j["dir"] = d.dir;
  j["playFiles"] = d.play_files;
  return j;
}

ojson to_json(const FolderFacts& f) {
  ojson j;
  j["path"] = f.path;
  j["isPlay"] = f.is_play;
  j["insidePlay"] = optional_json(f.inside_play);
  j["providers"] = f.providers;
  j["listable"] = f.listable;
  return j;
}

ojson to_json(const OpenedFacts& f) {
  ojson j;
  j["path"] = f.path;
  j["exists"] = f.exists;
  j["isDir"] = f.is_dir;
  j["playDirs"] = to_json_list(f.play_dirs);
  return j;
}

ojson move_start_ok(const PendingMove& m) {
  ojson j;
  j["status"] = "ok";
  j["intent"] = to_json(m);
  return j;
}

ojson move_start_refused(const std::string& message, bool blocked) {
  ojson j;
  j["status"] = "refused";
  j["message"] = message;
  j["blocked"] = blocked;
  return j;
}

ojson begin_move_answer(const OpenVault& vault, const std::string& from, const std::string& to,
                        const std::optional<std::string>& manifest,
                        const std::optional<std::string>& payload) {
  auto r = begin_move(vault, from, to, manifest, payload);
  if (r.ok()) return move_start_ok(r->move);
  // Asked after the refusal, so it reflects the journal as the failed start left it. A name
  // already taken gives false, an earlier unfinished move gives true, and a vault without a
  // journal counts as not blocked.
  bool blocked = vault.move_journal && vault.move_journal->has_unfinished_moves();
  // Some errors carry no text of their own; for those the message is worked out from the error
  // itself.
  return move_start_refused(r.error().text.empty() ? describe_io_error(r.error()) : r.error().text,
                            blocked);
}

}  // namespace vorlandine::vault
