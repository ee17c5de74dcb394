#include "opens/pending_opens.hpp"

namespace vorlandine::opens {

std::string path_key(std::string_view path) {
  std::string out;
  if (!path.empty() && path[0] == '/') out = "/";
  std::size_t i = 0;
  bool first = true;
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

void PendingOpens::add_pending_opens(const std::vector<std::string>& paths) {
  std::lock_guard set_lock(set_mu_);
  std::lock_guard queue_lock(queue_mu_);
  for (const auto& p : paths) {
    if (queue_.size() >= kMaxPendingOpens) break;  // the page takes them long before this
    std::string key = path_key(p);
    readable_.insert(key);
    if (queued_keys_.insert(key).second) queue_.push_back(p);
  }
}

std::vector<std::string> PendingOpens::take() {
  std::lock_guard lock(queue_mu_);
  std::vector<std::string> out;
  out.swap(queue_);
  queued_keys_.clear();
  return out;
}

bool PendingOpens::is_opened_path(std::string_view path) const {
  std::lock_guard lock(set_mu_);
  return readable_.count(path_key(path)) > 0;
}

std::vector<std::string> PendingOpens::readable_paths() const {
  std::lock_guard lock(set_mu_);
  return {readable_.begin(), readable_.end()};
}

std::vector<std::string> collect_path_arguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && argv[i][0] == '/') out.emplace_back(argv[i]);
  }
  return out;
}

}  // namespace vorlandine::opens
