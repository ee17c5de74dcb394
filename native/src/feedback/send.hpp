#pragma once
// Feedback sending: the draft is kept first, with the identifier it is sent
// under; it is removed only when the service confirms that very identifier.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "feedback/draft_store.hpp"
#include "telemetry/http.hpp"

namespace vorlandine::feedback {

inline constexpr std::string_view kMessagesPath = "/v1/messages";
inline constexpr std::size_t kMessageLimit = 10000;
inline constexpr std::size_t kMaxDetails = 65536;
inline constexpr std::size_t kMaxBody = 1048576;
inline constexpr std::size_t kMaxAnswer = 4096;

inline constexpr std::string_view kNotSent = "Your message couldn't be sent. It's saved here.";
inline constexpr std::string_view kOffline =
    "You're offline. Your message is saved here; try again once you're connected.";
inline constexpr std::string_view kRefused = "The feedback service couldn't accept this message.";

bool email_has_accepted_form(std::string_view trimmed);

// The compact body to post, or the first failing check's sentence.
std::variant<std::string, Refusal> validate_feedback_draft(const Saved& kept, const std::optional<std::string>& details);

struct SendSetup {
  std::optional<std::filesystem::path> folder;  // app data
  std::string url;                              // https://<feedback host>/v1/messages
  telemetry::Poster post;
  std::chrono::milliseconds timeout{30'000};
};

// feedback_send's body: none when the service confirmed the message.
std::optional<Refusal> send_feedback(const SendSetup& setup, const Draft& draft,
                                     const std::optional<std::string>& details);

}  // namespace vorlandine::feedback
