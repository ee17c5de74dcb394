/*
 * Turns inotify events for a folder tree into a queue of single-path notes. watch puts one kernel
 * watch on each folder and records its path in paths_, since an event carries only a watch number
 * and a name. wait hands out the oldest queued note, and polls and drains the kernel only when the
 * queue is empty. Folders that appear later are added while draining; losing events or the root
 * ends the drain with Lost or Failed.
 */
#include "platform/tree_notify.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vorlandine::platform {
namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the kernel refuse a path that has become a file or a link
// since it was checked; IN_EXCL_UNLINK ends events for files already unlinked but still open.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                 IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

class InotifyNotifier final : public TreeNotifier {
 public:
  explicit InotifyNotifier(SkipFolder skip) : skip_(skip) {}
  ~InotifyNotifier() override {
    // Closing the descriptor drops every watch with it. The wake descriptor belongs to the caller
    // and stays open.
    if (fd_ >= 0) ::close(fd_);
  }

  Status watch(const std::string& root) override {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return sys_error(errno);
    root_ = root;
    std::string error;
    if (!add_tree(root, &error)) {
      // The system's limit on watches is told apart: the caller backs off from it.
      if (limit_reached_) return IoError{ErrorKind::StorageFull, ENOSPC, error};
      return own_error(ErrorKind::Other, error);
    }
    root_wd_ = -1;
    // add_tree does not report the root's watch number, so it is looked up by path; drain needs it
    // to tell the loss of the root from the loss of a folder below it.
    for (auto& [wd, path] : paths_)
      if (path == root) root_wd_ = wd;
    return ok_status();
  }

  NotifyWait wait(int timeout_ms) override {
    if (queue_.empty()) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      int n = ::poll(p, wake_fd_ >= 0 ? 2 : 1, timeout_ms);
      if (n < 0 && errno != EINTR) return failed(std::string("waiting for changes failed: ") + std::strerror(errno));
      // A timeout, an interrupted poll and a raised wake descriptor all answer Nothing. The wake
      // is looked at before the events, which stay in the kernel for the next call.
      if (n <= 0 || (p[1].revents & POLLIN)) return {};
      if (auto bad = drain()) return *bad;
    }
    if (queue_.empty()) return {};
    NotifyWait w = std::move(queue_.front());
    queue_.pop_front();
    // Once a note is handed out, its reader may already have read the file, so a later write to
    // the same path must queue a new one.
    if (w.what == NotifyWait::What::Paths && w.note.paths.size() == 1 &&
        (w.note.kind == NotifyKind::Create || w.note.kind == NotifyKind::Modify))
      waiting_.erase(w.note.paths.front());
    return w;
  }

 private:
  static NotifyWait failed(std::string why) {
    NotifyWait w;
    w.what = NotifyWait::What::Failed;
    w.error = std::move(why);
    return w;
  }

  // Watches a folder and every folder below it; a folder that vanished meanwhile is no failure.
  bool add_tree(const std::string& dir, std::string* error) {
    int wd = ::inotify_add_watch(fd_, dir.c_str(), kFolderMask);
    if (wd < 0) {
      // ENOTDIR comes from IN_ONLYDIR when something else took the folder's name.
      if (errno == ENOENT || errno == ENOTDIR) return true;
      limit_reached_ = errno == ENOSPC;
      *error = "could not watch \"" + dir + "\": " + std::strerror(errno);
      return false;
    }
    // The kernel gives the same number again for a folder it already watches, so adding a folder
    // renamed within the tree overwrites its old path here. The watch also precedes the listing,
    // so a subfolder made in between is reported or listed.
    paths_[wd] = dir;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return true;
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (skip_ && skip_(name)) continue;
      std::string child = dir + "/" + name;
      struct stat st{};
      // lstat looks at the link itself, so a link to a folder is not entered and cannot lead the
      // walk in a circle.
      if (::lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (!add_tree(child, error)) {
        ::closedir(d);
        return false;
      }
    }
    ::closedir(d);
    return true;
  }

  void push(NotifyKind kind, std::string path) {
    NotifyWait w;
    w.what = NotifyWait::What::Paths;
    w.note.kind = kind;
    w.note.paths.push_back(std::move(path));
    // A burst of writes to one file reads as one notification: while one that says
    // the file was made or written waits, the file is read as it is then anyway.
    const bool content = kind == NotifyKind::Create || kind == NotifyKind::Modify;
    // Three saves of one file before the next wait leave one note in the queue.
    if (content && waiting_.count(w.note.paths.front())) return;
    if (!queue_.empty()) {
      auto& last = queue_.back();
      // This catches repeats of the other kinds, and only when they directly follow each other.
      if (last.what == NotifyWait::What::Paths && last.note.kind == kind && last.note.paths == w.note.paths) return;
    }
    if (content) waiting_.insert(w.note.paths.front());
    queue_.push_back(std::move(w));
  }

  // Reads what the kernel holds; answers a failure or loss that ends the watch.
  std::optional<NotifyWait> drain() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0) {
        // EAGAIN means the kernel's queue is empty, the normal end of the loop.
        if (errno == EAGAIN || errno == EINTR) return std::nullopt;
        return failed(std::string("reading changes failed: ") + std::strerror(errno));
      }
      if (n == 0) return std::nullopt;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        // Events vary in length: `len` counts the padded name that follows the fixed part.
        p += sizeof(inotify_event) + ev->len;
        // An overflow event belongs to no watch, so it must be tested before the lookup in paths_.
        // The queued notes go too, as the caller is told that the record has gaps.
        if (ev->mask & IN_Q_OVERFLOW) {
          queue_.clear();
          waiting_.clear();
          NotifyWait w;
          w.what = NotifyWait::What::Lost;
          return w;
        }
        auto at = paths_.find(ev->wd);
        if (at == paths_.end()) continue;
        // A copy, because add_tree below writes to paths_ and may invalidate the iterator.
        const std::string dir = at->second;
        // The kernel has dropped this watch, so its number must no longer lead to a path.
        if (ev->mask & IN_IGNORED) {
          paths_.erase(at);
          if (ev->wd == root_wd_) return failed("the watched folder went away");
          continue;
        }
        if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
          if (ev->wd == root_wd_) return failed("the watched folder was moved or removed");
          // The folder above is watched too and reports the removal or move by name.
          continue;
        }
        if (ev->len == 0) continue;
        std::string name = ev->name;
        std::string path = dir + "/" + name;
        bool folder = ev->mask & IN_ISDIR;
        if (folder && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && !(skip_ && skip_(name))) {
          std::string error;
          if (!add_tree(path, &error)) {
            NotifyWait w = failed(error);
            w.limit = limit_reached_;
            return w;
          }
        }
        // Each half of a rename is a note of its own: a.txt renamed to b.txt gives ModifyRename
        // for a.txt, then for b.txt.
        if (ev->mask & (IN_MOVED_FROM | IN_MOVED_TO)) push(NotifyKind::ModifyRename, path);
        else if (ev->mask & IN_DELETE) push(folder ? NotifyKind::RemoveFolder : NotifyKind::RemoveFile, path);
        else if (ev->mask & IN_CREATE) push(NotifyKind::Create, path);
        else if (ev->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) push(NotifyKind::Modify, path);
      }
    }
  }

  SkipFolder skip_;
  bool limit_reached_ = false;
  int fd_ = -1;
  int root_wd_ = -1;
  std::string root_;
  std::unordered_map<int, std::string> paths_;
  std::deque<NotifyWait> queue_;
  std::unordered_set<std::string> waiting_;  // paths of queued Create and Modify notes
};

}  // namespace

std::unique_ptr<TreeNotifier> make_inotify_notifier(SkipFolder skip) {
  return std::make_unique<InotifyNotifier>(skip);
}

}  // namespace vorlandine::platform
