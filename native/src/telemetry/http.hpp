#pragma once
// What the reports and feedback ask of an HTTP client: one POST of bytes with a
// time limit, no redirect followed, and how it ended. The real client is the
// network floor's; tests hand in their own.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace vorlandine::telemetry {

struct PostRequest {
  std::string url;
  std::string content_type;
  std::string body;
  std::chrono::milliseconds limit{0};  // the whole exchange
  std::size_t answer_limit = 4096;     // bytes of the answer's body kept
};

struct PostResult {
  enum class Failure { none, connect, timeout, answer_too_large, other };
  Failure failure = Failure::none;
  long status = 0;     // when failure is none (or answer_too_large)
  std::string body;    // at most answer_limit bytes
};

using Poster = std::function<PostResult(const PostRequest&)>;

}  // namespace vorlandine::telemetry
