#pragma once
// Where reports leave the machine, and only here: batches of usage events and
// crash envelopes, each pass within its time limit, stopping at the first answer
// that asks to wait or refuses.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "telemetry/telemetry.hpp"

namespace vorlandine::telemetry {

inline constexpr std::string_view kEventsPath = "/v1/events";
inline constexpr std::string_view kEnvelopePath = "/api/vorlandine/envelope/";
inline constexpr std::size_t kMaxBatch = 25;
inline constexpr std::size_t kMaxEnvelopeBytes = 65536;

// None when either address is not permitted or there is no way to post.
std::optional<ReportClient> build_report_client(const std::string& report_host,
                                                const std::function<bool(std::string_view)>& permitted,
                                                Poster post);

enum class SendOutcome { sent, retry_later, give_up };
SendOutcome classify(const PostResult& r);

// The Sentry envelope of one crash: three JSON lines; none when the record cannot
// be reported (invalid, or larger than 65,536 bytes).
std::optional<std::string> build_crash_envelope(const QueuedCrash& crash, std::string_view app_platform);

void requeue_events(std::vector<QueuedEvent>& queue, std::vector<QueuedEvent> batch);

struct SendTimes {
  std::chrono::milliseconds settle{60'000};  // no pass while the process is younger
  std::chrono::milliseconds first{60'000};   // the thread's first pass
  std::chrono::milliseconds pause{60'000};   // between passes
  std::chrono::milliseconds pass{10'000};    // a thread pass's time limit
  std::chrono::milliseconds exit{2'000};     // the exit pass's
};

// One sending pass.
void send_reports(Telemetry& state, std::chrono::milliseconds limit, bool final_pass,
                  const SendTimes& times = SendTimes{});

// The thread body: sleeps, queues the copy_active due, sends; `sleep` answers
// false when the thread should end (tests); the program's never does.
using Sleep = std::function<bool(std::chrono::milliseconds)>;
void telemetry_sender_loop(Telemetry& state, const Sleep& sleep, const SendTimes& times = SendTimes{});

// What the next passes would post, in order, as (content type, body): the test driver's view of
// what would leave the machine.
std::vector<std::pair<std::string, std::string>> pending_requests(const Telemetry& state);

// The exit pass on the main thread.
void flush_at_exit(const SendTimes& times = SendTimes{});

}  // namespace vorlandine::telemetry
