#pragma once
// Files opened from outside: the queue the page takes, and the set of paths
// it may read because they arrived this way (it only grows).

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine::opens {

// Paths compare component by component: repeated "/" and "." components do
// not count; case and ".." do. "\" is a file-name character here.
std::string path_key(std::string_view path);
bool same_path(std::string_view a, std::string_view b);

// Opens waiting for the page; more are dropped.
inline constexpr std::size_t kMaxPendingOpens = 4096;

class PendingOpens {
 public:
  void add_pending_opens(const std::vector<std::string>& paths);
  // The queue in arrival order, leaving it empty.
  std::vector<std::string> take();
  bool is_opened_path(std::string_view path) const;
  // The readable set in path-key form, taken under its lock.
  std::vector<std::string> readable_paths() const;

 private:
  // Lock order: the readable set, then the queue.
  mutable std::mutex set_mu_;
  std::set<std::string> readable_;  // path keys
  mutable std::mutex queue_mu_;
  std::vector<std::string> queue_;
  std::set<std::string> queued_keys_;
};

// The command-line arguments after the program's own path that are absolute paths.
std::vector<std::string> collect_path_arguments(int argc, const char* const* argv);

}  // namespace vorlandine::opens
