/*
 * Wraps an eventfd that raise makes readable by adding one to its counter.
 */
#include "platform/wake_signal.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vorlandine::platform {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::raise() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter fails this write without blocking; the descriptor is readable already.
  [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

}  // namespace vorlandine::platform
