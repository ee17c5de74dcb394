#pragma once
// Change notifications for a whole folder tree, in the kinds the folder watcher
// reasons about. The system's own source is inotify; tests give their own.

#include <memory>
#include <string>
#include <vector>

#include "platform/io_error.hpp"

namespace vorlandine::platform {

enum class NotifyKind { Any, Access, Create, Modify, ModifyRename, RemoveFile, RemoveFolder, RemoveAny, Other };

struct Notification {
  NotifyKind kind = NotifyKind::Any;
  std::vector<std::string> paths;  // absolute
};

struct NotifyWait {
  enum class What { Nothing, Paths, Lost, Failed };
  What what = What::Nothing;
  Notification note;  // for Paths
  std::string error;  // for Failed
  bool limit = false;  // Failed because the system allows no more watches
};

class TreeNotifier {
 public:
  virtual ~TreeNotifier() = default;
  // Starts watching `root` and every folder below it (links are not followed).
  // The system's limit on watches answers code ENOSPC.
  virtual Status watch(const std::string& root) = 0;
  // One notification, or Nothing once `timeout_ms` passed without one, or at once when the
  // descriptor given to `wake_on` is readable.
  virtual NotifyWait wait(int timeout_ms) = 0;
  // The descriptor whose readiness ends a wait: the watcher's stop, which would otherwise wait
  // out the rest of a wait in progress.
  void wake_on(int fd) { wake_fd_ = fd; }

 protected:
  int wake_fd_ = -1;
};

// Skips folders the watcher never looks into (a name for which this says true).
using SkipFolder = bool (*)(const std::string& name);

std::unique_ptr<TreeNotifier> make_inotify_notifier(SkipFolder skip = nullptr);

}  // namespace vorlandine::platform
