#pragma once
// The system's file dialogs. A dialog waits for the writer as long as the writer
// likes, so it is shown only from a blocking task, never from a command worker
// or by waiting on the main thread.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace vorlandine::dialogs {

enum class Kind { PickFolder, OpenFile, SaveFile };

struct Filter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
  bool operator==(const Filter&) const = default;
};

struct Request {
  Kind kind = Kind::PickFolder;
  std::optional<std::string> title;
  std::optional<std::string> proposed_name;
  std::vector<Filter> filters;
  std::optional<std::string> start;
  bool operator==(const Request&) const = default;
};

// Shows one dialog and blocks its caller until the writer answers: the chosen
// local path, or none when cancelled or when the choice is not a local path.
// Throws when the dialog cannot be shown.
class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  virtual std::optional<std::string> show(const Request& request) = 0;
};

// The folder dialog: `start` only when it names an existing folder right now.
Request pick_folder_request(const std::optional<std::string>& start, const std::optional<std::string>& message);
// A save dialog proposing the last name of `suggested`, else `default_name`.
// `start`: the folder it opens in, when it names an existing folder right now.
Request save_request(std::string title, const std::string& suggested, const std::string& default_name,
                     std::string filter_name, std::string extension,
                     const std::optional<std::string>& start = std::nullopt);

// GtkFileChooserNative, created and shown on the GTK main thread; the caller
// waits for the response. Needs a running GTK main loop. With a parent, the
// dialog is modal for it: the window behind takes no key while it is open.
class GtkDialogs : public DialogProvider {
 public:
  // Asked on the main thread each time a dialog opens; may answer null.
  void set_parent(std::function<GtkWindow*()> parent) { parent_ = std::move(parent); }
  std::optional<std::string> show(const Request& request) override;

 private:
  std::function<GtkWindow*()> parent_;
};

// Answers from a script, in order, and keeps every request it was shown.
class ScriptedDialogs : public DialogProvider {
 public:
  struct Step {
    std::optional<std::string> answer;
    bool fail = false;
  };
  void answer(std::optional<std::string> path) { push({std::move(path), false}); }
  void cancel() { push({std::nullopt, false}); }
  void fail() { push({std::nullopt, true}); }
  std::vector<Request> shown() const {
    std::lock_guard lock(mu_);
    return shown_;
  }
  std::optional<std::string> show(const Request& request) override {
    std::lock_guard lock(mu_);
    shown_.push_back(request);
    if (steps_.empty()) return std::nullopt;
    Step s = steps_.front();
    steps_.pop_front();
    if (s.fail) throw std::runtime_error("the dialog could not be shown");
    return s.answer;
  }

 private:
  void push(Step s) {
    std::lock_guard lock(mu_);
    steps_.push_back(std::move(s));
  }
  mutable std::mutex mu_;
  std::deque<Step> steps_;
  std::vector<Request> shown_;
};

}  // namespace vorlandine::dialogs
