/*
 * Tests the quit protocol on a single thread, with fake seams in place of the system. A test makes
 * a request, then runs the queued watchdog, whose sleeps move the fake clock until it returns, and
 * then any main-thread task it posted. The counters and event list in World show what the protocol
 * did, while phase() and current_id() show the state it ended in.
 */
#include "lib/quit.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace vorlandine::quit {
namespace {

using namespace std::chrono_literals;

// The world around the protocol: a clock that only moves when the watchdog sleeps,
// threads and main-thread tasks held until the test runs them, and a scripted question.
struct World {
  // Starts at the clock's epoch, so subtracting a default time_point gives the time slept so far.
  std::chrono::steady_clock::time_point now{};
  bool dirty = false;
  std::vector<std::string> events;
  int exits = 0, blocks = 0, releases = 0, questions = 0;
  std::deque<std::function<void()>> threads, main_tasks;
  std::function<bool()> answer = [] { return false; };
  // Runs once the clock has moved and before the watchdog takes its lock, so a test can act at a
  // chosen instant.
  std::function<void()> after_sleep;

  // The lambdas hold this, so the World must outlive the protocol built from them. They read dirty
  // and answer when called, so a test may change either after that.
  Seams seams() {
    Seams s;
    s.read_buffer_dirty = [this] { return dirty; };
    s.emit = [this](std::string_view e, const std::string& p) { events.push_back(std::string(e) + " " + p); };
    s.exit_app = [this] { ++exits; };
    s.post_to_main = [this](std::function<void()> t) { main_tasks.push_back(std::move(t)); };
    s.ask_quit_anyway = [this] {
      ++questions;
      return answer();
    };
    s.block_session_end = [this] { ++blocks; };
    s.release_session_block = [this] { ++releases; };
    s.start_thread = [this](std::function<void()> t) { threads.push_back(std::move(t)); };
    s.now = [this] { return now; };
    s.sleep = [this](std::chrono::milliseconds d) {
      now += d;
      if (after_sleep) after_sleep();
    };
    return s;
  }
  void run_threads() {
    while (!threads.empty()) {
      // Taken off the queue before it runs, so a task may queue another without disturbing the
      // loop.
      auto t = std::move(threads.front());
      threads.pop_front();
      t();
    }
  }
  void run_main() {
    while (!main_tasks.empty()) {
      auto t = std::move(main_tasks.front());
      main_tasks.pop_front();
      t();
    }
  }
};

struct QuitTest : ::testing::Test {
  // Must stay above q: members are built in this order, and q takes its seams from w.
  World w;
  QuitProtocol q{w.seams()};
};

TEST_F(QuitTest, RequestsCarryNewIdsAndRepeatsChangeNothing) {
  EXPECT_EQ(q.request_quit(), Ask::asked);
  EXPECT_EQ(q.request_quit(), Ask::already_asking);
  EXPECT_EQ(w.events, std::vector<std::string>{"app://quit-requested {\"id\":1}"});
  // The repeated request started no second watchdog.
  EXPECT_EQ(w.threads.size(), 1u);

  q.heard(1);
  q.settle(1, false);
  EXPECT_EQ(q.phase(), Phase::idle);
  EXPECT_EQ(w.releases, 1);
  EXPECT_EQ(q.request_quit(), Ask::asked);
  EXPECT_EQ(w.events.back(), "app://quit-requested {\"id\":2}");
}

TEST_F(QuitTest, AnswersForAnotherRequestAreIgnored) {
  q.request_quit();
  // Id 7 was never given out, so neither call may touch request 1.
  q.heard(7);
  q.settle(7, true);
  EXPECT_EQ(q.phase(), Phase::asking);
  EXPECT_EQ(w.exits, 0);
  q.settle(1, true);
  EXPECT_EQ(q.phase(), Phase::leaving);
  EXPECT_EQ(w.exits, 1);
  EXPECT_EQ(q.request_quit(), Ask::decided);
}

// The limits, counted in whole seconds from the request's start, at 250 ms checks.
TEST_F(QuitTest, WatchdogLimits) {
  struct Case {
    const char* what;
    bool dirty;
    bool heard_at_1s;
    // Always a multiple of 250 ms. For the 2 s limit this is the eighth check: at the seventh,
    // 1750 ms still counts as 1 s.
    std::chrono::milliseconds fires_at;
    Phase after;
    int exits, questions_posted, releases;
  };
  for (const Case& c : {
           Case{"clean and unheard leaves", false, false, 2000ms, Phase::leaving, 1, 0, 0},
           Case{"dirty and unheard asks", true, false, 10000ms, Phase::confirming, 0, 1, 0},
           Case{"heard but unsettled returns to idle", false, true, 30000ms, Phase::idle, 0, 0, 1},
           Case{"heard while dirty still counts from the start", true, true, 30000ms, Phase::idle, 0, 0, 1},
       }) {
    SCOPED_TRACE(c.what);
    World world;
    world.dirty = c.dirty;
    QuitProtocol p(world.seams());
    ASSERT_EQ(p.request_quit(), Ask::asked);
    auto watchdog = std::move(world.threads.front());
    world.threads.clear();
    if (c.heard_at_1s)
      world.after_sleep = [&] {
        // True after the fourth sleep, well before the 2 s limit, so the page counts as heard in
        // time.
        if (world.now - std::chrono::steady_clock::time_point{} == 1000ms) p.heard(1);
      };
    watchdog();  // returns when the watchdog ends
    EXPECT_EQ(world.now - std::chrono::steady_clock::time_point{}, c.fires_at);
    EXPECT_EQ(p.phase(), c.after);
    EXPECT_EQ(world.exits, c.exits);
    EXPECT_EQ(int(world.main_tasks.size()), c.questions_posted);
    EXPECT_EQ(world.releases, c.releases);
  }
}

TEST_F(QuitTest, WatchdogOfAnOldRequestEndsWithoutEffect) {
  q.request_quit();
  auto old_watchdog = std::move(w.threads.front());
  w.threads.clear();
  q.settle(1, false);
  q.request_quit();  // id 2, its own watchdog
  old_watchdog();
  // One sleep was enough: the phase is asking again, but for id 2, so only the id tells the old
  // watchdog to stop.
  EXPECT_EQ(w.now - std::chrono::steady_clock::time_point{}, 250ms);
  EXPECT_EQ(q.phase(), Phase::asking);
  EXPECT_EQ(q.current_id(), 2u);
}

TEST_F(QuitTest, QuestionDecidesOnlyWhileItsRequestIsConfirming) {
  struct Case {
    const char* what;
    bool yes;
    bool quit_now_while_up;
    Phase after;
    int exits, releases;
  };
  for (const Case& c : {Case{"yes leaves", true, false, Phase::leaving, 1, 0},
                        Case{"no returns to idle", false, false, Phase::idle, 0, 1},
                        Case{"quit_now while up wins", false, true, Phase::leaving, 1, 0}}) {
    SCOPED_TRACE(c.what);
    World world;
    world.dirty = true;
    QuitProtocol p(world.seams());
    // Runs inside ask_quit_anyway. phase, settle and quit_now each take the mutex, so this would
    // deadlock if the protocol still held it during the question.
    world.answer = [&] {
      EXPECT_EQ(p.phase(), Phase::confirming);
      // The page's late settle is ignored while the question is up.
      p.settle(1, true);
      if (c.quit_now_while_up) p.quit_now();
      return c.yes;
    };
    p.request_quit();
    // Runs the watchdog through its full 10 s of fake time, which leaves the question posted.
    world.run_threads();
    ASSERT_EQ(world.main_tasks.size(), 1u);
    world.run_main();
    EXPECT_EQ(world.questions, 1);
    EXPECT_EQ(p.phase(), c.after);
    // In the quit_now case the single exit comes from quit_now itself; the No that follows finds
    // the phase already leaving and releases nothing.
    EXPECT_EQ(world.exits, c.exits);
    EXPECT_EQ(world.releases, c.releases);
  }
}

TEST_F(QuitTest, AfterNoTheNextRequestIsANewOne) {
  w.dirty = true;
  q.request_quit();
  w.run_threads();
  w.run_main();  // answered No
  EXPECT_EQ(q.request_quit(), Ask::asked);
  EXPECT_EQ(q.current_id(), 2u);
}

TEST_F(QuitTest, SessionEndIsHeldUntilTheQuitIsDecided) {
  EXPECT_FALSE(q.session_end_requested());  // starts request 1
  EXPECT_FALSE(q.session_end_requested());  // held again, same request
  // The second call gets already_asking and opens nothing, yet it still has to block the session
  // end.
  EXPECT_EQ(w.blocks, 2);
  EXPECT_EQ(w.events.size(), 1u);
  q.settle(1, true);
  EXPECT_TRUE(q.session_end_requested());
  // Unchanged, because a decided quit returns true before the block is reached.
  EXPECT_EQ(w.blocks, 2);
}

TEST_F(QuitTest, BufferStateIsReadAtEveryRequest) {
  int reads = 0;
  World world;
  Seams s = world.seams();
  s.read_buffer_dirty = [&] {
    ++reads;
    return false;
  };
  QuitProtocol p(s);
  p.request_quit();
  p.request_quit();
  // The second call only gets already_asking, but the buffer is read before the phase is looked
  // at.
  EXPECT_EQ(reads, 2);
}

TEST_F(QuitTest, QuitNowLeavesFromAnyPhase) {
  q.quit_now();
  EXPECT_EQ(q.phase(), Phase::leaving);
  EXPECT_EQ(w.exits, 1);
  EXPECT_EQ(q.request_quit(), Ask::decided);
  // Leaving straight from idle opens no request, so the page is told nothing.
  EXPECT_TRUE(w.events.empty());
}

}  // namespace
}  // namespace vorlandine::quit
