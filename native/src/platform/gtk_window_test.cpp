#include "platform/gtk_window.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vorlandine::platform {
namespace {

using Clock = std::chrono::steady_clock;

void iterate_until(const std::function<bool()>& done) {
  for (auto end = Clock::now() + std::chrono::seconds(10); !done() && Clock::now() < end;)
    g_main_context_iteration(nullptr, FALSE);
}

// The main loop's thread sits between two iterations (as it does all the time under
// GApplication) while a worker posts: the task must still wait for the loop.
TEST(MainThreadPost, AWorkersTasksRunOnTheLoopsThreadInTheOrderPosted) {
  const auto main_id = std::this_thread::get_id();
  constexpr int kTasks = 2000;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::atomic<int> ran{0};
  const auto post_from_worker = [&](int i) {
    shell::post([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      ++ran;
    });
  };
  // The context is free: nobody iterates it yet.
  std::thread(post_from_worker, 0).join();
  std::thread worker([&] {
    for (int i = 1; i < kTasks; ++i)
      post_from_worker(i);
  });
  // Iterating meanwhile leaves the context free between iterations, the moment a worker could take it.
  iterate_until([&] { return ran.load() == kTasks; });
  worker.join();
  iterate_until([&] { return ran.load() == kTasks; });
  ASSERT_EQ(ran.load(), kTasks);
  for (int i = 0; i < kTasks; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads[i], main_id) << "task " << i << " ran on the worker";
  }
}

TEST(MainThreadPost, InsideTheLoopsDispatchATaskRunsAtOnce) {
  bool inner = false, after_post = false;
  shell::post([&] {
    shell::post([&] { inner = true; });
    after_post = inner;
  });
  iterate_until([&] { return inner; });
  EXPECT_TRUE(after_post);
}

}  // namespace
}  // namespace vorlandine::platform
