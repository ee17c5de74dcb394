/*
 * Runs tasks on two asio thread pools, kept in a private struct so that asio stays out of the
 * header. spawn and spawn_blocking differ only in the pool they post to, and both wrap the task so
 * that its thread is prepared first. The destructor joins, so it waits for posted tasks.
 */
#include "lib/runtime.hpp"

#include "platform/process.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <thread>

namespace vorlandine {

// ---- Runtime

struct Runtime::Pools {
  asio::thread_pool workers;
  asio::thread_pool blocking;
  Pools(std::size_t w, std::size_t b) : workers(w), blocking(b) {}
};

Runtime::Runtime(std::size_t workers, std::size_t blocking) {
  // hardware_concurrency may return 0 when the count is unknown; at least two workers are made.
  if (workers == 0) workers = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  if (blocking == 0) blocking = 1;
  pools_ = std::make_unique<Pools>(workers, blocking);
}

Runtime::~Runtime() { join(); }

namespace {
// The pools' threads are the library's; each readies its signal stack on its first task.
std::function<void()> on_prepared_thread(std::function<void()> task) {
  return [task = std::move(task)] {
    platform::prepare_thread_for_fatal_signals();
    task();
  };
}
}  // namespace

void Runtime::spawn(std::function<void()> task) { asio::post(pools_->workers, on_prepared_thread(std::move(task))); }

void Runtime::spawn_blocking(std::function<void()> task) {
  asio::post(pools_->blocking, on_prepared_thread(std::move(task)));
}

void Runtime::join() {
  // Workers finish first, so a command that calls spawn_blocking still finds the second pool
  // running.
  pools_->workers.join();
  pools_->blocking.join();
}

}  // namespace vorlandine
