/*
 * Keeps the paths handed to the program in two stores: a queue that take() empties, and a
 * longer-lived readable set that opened_path() consults. Both go by path_key, while the spelling
 * that arrived is what gets queued. add_pending_opens fills the two under both mutexes; take()
 * needs only the queue's and the lookups only the set's.
 */
#include "opens/pending_opens.hpp"

#include "base/text.hpp"

namespace vorlandine::opens {

std::string path_key(std::string_view path) {
  std::string out;
  if (!path.empty() && path[0] == '/') out = "/";
  std::size_t i = 0;
  bool first = true;
  // "/plays//./Act" splits into "", "plays", "", "." and "Act", and becomes "/plays/Act". "/"
  // stays "/", and an empty path gives an empty key.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") {
      if (!first) out += '/';
      out.append(part);
      first = false;
    }
    i = j + 1;
  }
  return out;
}

bool same_path(std::string_view a, std::string_view b) { return path_key(a) == path_key(b); }

// The caller holds set_mu_. A key that arrives again takes the new spelling but keeps its old
// place in the order.
void PendingOpens::make_readable(const std::string& path) {
  std::string key = path_key(path);
  if (!readable_.count(key)) readable_order_.push_back(key);
  if (!text::is_valid_utf8(path)) lossy_[path_key(text::utf8_lossy(path))] = key;
  readable_[key] = path;
  while (readable_order_.size() > kMaxReadableOpens) {
    const std::string old = readable_order_.front();
    readable_order_.pop_front();
    auto it = readable_.find(old);
    if (it != readable_.end()) {
      if (!text::is_valid_utf8(it->second)) {
        auto alias = lossy_.find(path_key(text::utf8_lossy(it->second)));
        // Two names can share one lossy text; the alias goes only if it still leads to the key
        // being forgotten.
        if (alias != lossy_.end() && alias->second == old) lossy_.erase(alias);
      }
      readable_.erase(it);
    }
  }
}

bool PendingOpens::add_pending_opens(const std::vector<std::string>& paths) {
  std::lock_guard set_lock(set_mu_);
  std::lock_guard queue_lock(queue_mu_);
  std::size_t fresh = 0;
  // Counts a path repeated within the batch once, so duplicates cannot cause a refusal.
  std::set<std::string> seen;
  for (const auto& p : paths) {
    std::string key = path_key(p);
    if (!queued_keys_.count(key) && seen.insert(key).second) ++fresh;
  }
  // All or none: the start that handed them over opens them itself when refused.
  if (queue_.size() + fresh > kMaxPendingOpens) return false;
  for (const auto& p : paths) {
    make_readable(p);
    if (queued_keys_.insert(path_key(p)).second) queue_.push_back(p);
  }
  return true;
}

std::vector<std::string> PendingOpens::take() {
  std::lock_guard lock(queue_mu_);
  std::vector<std::string> out;
  out.swap(queue_);
  queued_keys_.clear();
  return out;
}

std::optional<std::string> PendingOpens::opened_path(std::string_view path) const {
  std::lock_guard lock(set_mu_);
  const std::string key = path_key(path);
  if (auto it = readable_.find(key); it != readable_.end()) return std::string(path);
  if (auto alias = lossy_.find(key); alias != lossy_.end()) {
    if (auto it = readable_.find(alias->second); it != readable_.end()) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string> PendingOpens::readable_paths() const {
  std::lock_guard lock(set_mu_);
  std::vector<std::string> out;
  for (const auto& [key, path] : readable_) out.push_back(key);
  return out;
}

std::vector<std::string> collect_path_arguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && argv[i][0] == '/') out.emplace_back(argv[i]);
  }
  return out;
}

}  // namespace vorlandine::opens
