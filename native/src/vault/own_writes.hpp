#pragma once
// Notes of the files this process is about to write, so that the folder watcher
// can drop its own writes and report only outside changes.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/io_error.hpp"

namespace vorlandine::vault {

struct OwnWriteTicket {
  std::string path_key;
  std::uint64_t id = 0;
};

struct OwnWriteMatch {
  std::string hash;
  bool own = false;
};

class OwnWrites {
 public:
  static constexpr std::int64_t kLifetimeMs = 30'000;

  OwnWriteTicket note(const std::string& absolute_path, const std::string& hash);
  void forget(const OwnWriteTicket& ticket);
  void confirm(const OwnWriteTicket& ticket);
  Result<OwnWriteMatch> match(const std::string& absolute_path);
  // The same, for a file whose hash the caller took already.
  bool match_hash(const std::string& absolute_path, const std::string& hash);
  std::size_t size();

 private:
  struct Note {
    std::string key;
    std::string hash;
    std::int64_t at_ms;
    std::uint64_t id;
  };
  void prune_locked();
  std::mutex mu_;
  std::deque<Note> notes_;
  std::uint64_t next_id_ = 0;
};

inline OwnWriteTicket note_own_write(OwnWrites& w, const std::string& p, const std::string& h) {
  return w.note(p, h);
}
inline void forget_own_write(OwnWrites& w, const OwnWriteTicket& t) { w.forget(t); }
inline void confirm_own_write(OwnWrites& w, const OwnWriteTicket& t) { w.confirm(t); }
inline Result<OwnWriteMatch> match_own_write(OwnWrites& w, const std::string& p) { return w.match(p); }

}  // namespace vorlandine::vault
