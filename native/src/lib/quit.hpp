#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vorlandine::quit {

inline constexpr std::string_view kQuitRequestedEvent = "app://quit-requested";
inline constexpr std::string_view kBlockReason = "Vorlandine is keeping your words.";
inline constexpr std::string_view kQuestionTitle = "Vorlandine";
inline constexpr std::string_view kQuestionText =
    "Vorlandine couldn't confirm your latest words were saved.\n\nQuit anyway?";
inline constexpr std::chrono::milliseconds kWatchdogPeriod{250};
inline constexpr std::int64_t kUnheardLimitS = 2;
inline constexpr std::int64_t kUnheardDirtyLimitS = 10;
inline constexpr std::int64_t kHeardLimitS = 30;

enum class Ask { asked, already_asking, decided };
enum class Phase { idle, asking, confirming, leaving };

// Everything the protocol does to the world, so tests can drive it without a window,
// a clock or threads.
struct Seams {
  // True when unsaved words may exist (the buffer state says dirty, or cannot be trusted).
  std::function<bool()> read_buffer_dirty;
  std::function<void(std::string_view event, const std::string& payload_json)> emit;
  // Asks the shell to end the program with exit code 0; callable from any thread.
  std::function<void()> exit_app;
  std::function<void(std::function<void()>)> post_to_main;
  // The native question; true when the writer answers Yes. Runs on the main thread.
  std::function<bool()> ask_quit_anyway;
  std::function<void()> block_session_end;
  std::function<void()> release_session_block;
  std::function<void(std::function<void()>)> start_thread;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Real threads and the steady clock; the rest must be filled in by the caller.
Seams default_seams();

class QuitProtocol {
 public:
  explicit QuitProtocol(Seams seams);

  Ask request_quit();
  void heard(std::uint64_t id);
  void settle(std::uint64_t id, bool go);
  void quit_now();
  // The main window heard that the session is ending; true lets it end.
  bool session_end_requested();

  // The watchdog's loop for one request (the body of the thread request_quit starts).
  void watchdog(std::uint64_t id);
  // The native question for a request whose page did not answer while words were unsaved.
  void ask_quit_anyway(std::uint64_t id);

  Phase phase() const;
  std::uint64_t current_id() const;

 private:
  Seams seams_;
  mutable std::mutex mutex_;
  Phase phase_ = Phase::idle;
  std::chrono::steady_clock::time_point start_{};
  std::uint64_t id_ = 0;
  bool heard_ = false;
  bool dirty_ = false;
  std::uint64_t request_count_ = 0;
};

}  // namespace vorlandine::quit
