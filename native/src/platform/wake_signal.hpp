#pragma once
// A descriptor that becomes readable once raised and stays so: what ends a wait on the system's
// notifications from another thread.

namespace vorlandine::platform {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // -1 when the system gave none; a wait on it then runs out its own time.
  int fd() const { return fd_; }
  void raise();

 private:
  int fd_ = -1;
};

}  // namespace vorlandine::platform
