#pragma once
#include <cstddef>
#include <functional>
#include <memory>

namespace vorlandine {

// The async runtime: a worker pool for commands and a separate pool for
// blocking work (dialogs, the system opener), so a long wait never starves
// commands.
class Runtime {
 public:
  explicit Runtime(std::size_t workers = 0, std::size_t blocking = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);
  // Waits for queued work to finish, then stops both pools.
  void join();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace vorlandine
