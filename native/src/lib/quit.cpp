/*
 * Decides whether the program may exit by asking the page and limiting how long the answer may
 * take. request_quit opens a numbered request, emits it and starts a watchdog thread; heard and
 * settle count only while that id is being asked, and the watchdog closes a request left open too
 * long. Every phase change happens under mutex_, but the exit, the question and the session calls
 * run after it is released, so they may call back into the protocol.
 */
#include "lib/quit.hpp"

#include "platform/process.hpp"

#include <thread>

namespace vorlandine::quit {

Seams default_seams() {
  Seams s;
  // Nothing joins this detached thread, and the watchdog body holds a bare this, so the
  // QuitProtocol must outlive it.
  s.start_thread = [](std::function<void()> body) {
    std::thread([body = std::move(body)] {
      platform::prepare_thread_for_fatal_signals();
      body();
    }).detach();
  };
  s.now = [] { return std::chrono::steady_clock::now(); };
  s.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  return s;
}

QuitProtocol::QuitProtocol(Seams seams) : seams_(std::move(seams)) {}

Ask QuitProtocol::request_quit() {
  // Read before the lock: the file read must never hold the quit lock.
  const bool dirty = seams_.read_buffer_dirty ? seams_.read_buffer_dirty() : true;
  Ask answer;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    const auto now = seams_.now();
    switch (phase_) {
      case Phase::idle:
        // Ids start at 1, so the initial id_ of 0 matches no request.
        id = ++request_count_;
        phase_ = Phase::asking;
        start_ = now;
        id_ = id;
        // Left set from an earlier request, this would give a silent page the 30 s limit.
        heard_ = false;
        dirty_ = dirty;
        answer = Ask::asked;
        break;
      case Phase::asking:
      case Phase::confirming:
        answer = Ask::already_asking;
        break;
      case Phase::leaving:
      default:
        answer = Ask::decided;
        break;
    }
  }
  // Only the call that moved idle to asking gets here, so a request has one event and one
  // watchdog.
  if (answer == Ask::asked) {
    if (seams_.emit) seams_.emit(kQuitRequestedEvent, "{\"id\":" + std::to_string(id) + "}");
    seams_.start_thread([this, id] { watchdog(id); });
  }
  return answer;
}

void QuitProtocol::heard(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::asking && id_ == id) heard_ = true;
}

void QuitProtocol::settle(std::uint64_t id, bool go) {
  bool matched = false;
  {
    std::lock_guard lock(mutex_);
    // Whichever of settle and the watchdog takes the lock first changes the phase; the other then
    // finds no match and does nothing.
    if (phase_ == Phase::asking && id_ == id) {
      phase_ = go ? Phase::leaving : Phase::idle;
      matched = true;
    }
  }
  if (!matched) return;
  if (go) seams_.exit_app();
  else if (seams_.release_session_block) seams_.release_session_block();
}

void QuitProtocol::quit_now() {
  {
    std::lock_guard lock(mutex_);
    // No check of the old phase is needed: leaving is final, and a pending watchdog or question
    // gives up when it sees it.
    phase_ = Phase::leaving;
  }
  seams_.exit_app();
}

bool QuitProtocol::session_end_requested() {
  if (request_quit() == Ask::decided) return true;
  if (seams_.block_session_end) seams_.block_session_end();
  return false;
}

void QuitProtocol::watchdog(std::uint64_t id) {
  for (;;) {
    seams_.sleep(kWatchdogPeriod);
    enum { keep_waiting, back_to_idle, ask_question, leave, stop } next;
    {
      std::lock_guard lock(mutex_);
      if (phase_ != Phase::asking || id_ != id) return;
      auto since = seams_.now() - start_;
      // The cast drops fractions: 1.75 s counts as 1, so a limit of 2 is met no earlier than 2.0
      // s.
      std::int64_t elapsed = std::chrono::duration_cast<std::chrono::seconds>(since).count();
      if (elapsed < 0) elapsed = 0;
      if (heard_) {
        next = elapsed >= kHeardLimitS ? back_to_idle : keep_waiting;
      } else if (elapsed < (dirty_ ? kUnheardDirtyLimitS : kUnheardLimitS)) {
        next = keep_waiting;
      } else {
        next = dirty_ ? ask_question : leave;
      }
      if (next == back_to_idle) phase_ = Phase::idle;
      if (next == ask_question) phase_ = Phase::confirming;
      if (next == leave) phase_ = Phase::leaving;
    }
    switch (next) {
      case keep_waiting:
        continue;
      case back_to_idle:
        if (seams_.release_session_block) seams_.release_session_block();
        return;
      case ask_question:
        seams_.post_to_main([this, id] { ask_quit_anyway(id); });
        return;
      case leave:
        seams_.exit_app();
        return;
      case stop:
        return;
    }
  }
}

void QuitProtocol::ask_quit_anyway(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::confirming || id_ != id) return;
  }
  // Not held while the question is up: quit_now may act meanwhile.
  const bool yes = seams_.ask_quit_anyway ? seams_.ask_quit_anyway() : false;
  bool applied = false;
  {
    std::lock_guard lock(mutex_);
    // Checked again because quit_now may have changed the phase while the question was up.
    if (phase_ == Phase::confirming && id_ == id) {
      phase_ = yes ? Phase::leaving : Phase::idle;
      applied = true;
    }
  }
  if (!applied) return;
  if (yes) seams_.exit_app();
  else if (seams_.release_session_block) seams_.release_session_block();
}

Phase QuitProtocol::phase() const {
  std::lock_guard lock(mutex_);
  return phase_;
}

std::uint64_t QuitProtocol::current_id() const {
  std::lock_guard lock(mutex_);
  return id_;
}

}  // namespace vorlandine::quit
