#pragma once
// Files opened from outside: the queue the page takes, and the paths it may
// read because they arrived this way (the newest few thousand).

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine::opens {

// Paths compare component by component: repeated "/" and "." components do
// not count; case and ".." do. "\" is a file-name character here.
std::string path_key(std::string_view path);
bool same_path(std::string_view a, std::string_view b);

// Opens waiting for the page; a hand-over that would pass this is refused whole.
inline constexpr std::size_t kMaxPendingOpens = 4096;
// Paths the page may still read; the oldest are forgotten first.
inline constexpr std::size_t kMaxReadableOpens = 4096;

class PendingOpens {
 public:
  // False, and nothing queued, when the queue cannot take them all.
  bool add_pending_opens(const std::vector<std::string>& paths);
  // The queue in arrival order, leaving it empty.
  std::vector<std::string> take();
  bool is_opened_path(std::string_view path) const { return opened_path(path).has_value(); }
  // The path on disk for what the page sends: itself, or for a name that is not
  // UTF-8, the bytes behind the text the page was given (opens_take's lossy form).
  std::optional<std::string> opened_path(std::string_view path) const;
  // The readable set in path-key form, taken under its lock.
  std::vector<std::string> readable_paths() const;

 private:
  void make_readable(const std::string& path);
  // Lock order: the readable set, then the queue.
  mutable std::mutex set_mu_;
  std::map<std::string, std::string> readable_;  // path key -> the path as handed over
  std::map<std::string, std::string> lossy_;     // key of the page's text -> path key, for names not UTF-8
  std::deque<std::string> readable_order_;       // path keys, oldest first
  mutable std::mutex queue_mu_;
  std::vector<std::string> queue_;
  std::set<std::string> queued_keys_;
};

// The command-line arguments after the program's own path that are absolute paths.
std::vector<std::string> collect_path_arguments(int argc, const char* const* argv);

}  // namespace vorlandine::opens
