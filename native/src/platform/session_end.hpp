#pragma once
#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace vorlandine::platform {

// The session manager's end-of-session request, where a session bus has one. The test
// driver calls `query` through the same path.
class SessionEnd {
 public:
  // `on_query` answers whether the session may end now.
  void connect(GtkWindow* window, std::function<bool()> on_query);
  bool query();
  // Holds the session end with the reason, once; release lets it go again.
  void block(const std::string& reason);
  void release();
  bool blocked() const { return blocked_; }

 private:
  GtkWindow* window_ = nullptr;
  std::function<bool()> on_query_;
  unsigned cookie_ = 0;
  bool blocked_ = false;  // also where no session manager hands out a cookie
};

}  // namespace vorlandine::platform
