#pragma once
#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace vorlandine::platform {

// The session manager's end-of-session request, where a session bus has one. The test
// driver calls `query` through the same path.
class SessionEnd {
 public:
  // `on_query` answers whether the session may end now. Where no session manager asks,
  // the session's end arrives as SIGTERM, which `on_terminate` turns into a quit request.
  void connect(GtkWindow* window, std::function<bool()> on_query, std::function<void()> on_terminate);
  bool query();
  // Holds the session end with the reason, once; release lets it go again.
  void block(const std::string& reason);
  void release();
  bool blocked() const { return blocked_; }

 private:
  GtkWindow* window_ = nullptr;
  std::function<bool()> on_query_;
  std::function<void()> on_terminate_;
  unsigned cookie_ = 0;
  bool blocked_ = false;  // also where no session manager hands out a cookie
};

}  // namespace vorlandine::platform
