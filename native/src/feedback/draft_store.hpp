#pragma once
// The writer's unsent feedback message, kept in app data so that it survives
// closing the sheet, a failed send and a restart. One lock file, never waited
// for, serialises every operation on it across processes and within this one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_fields.hpp"
#include "platform/instance_lock.hpp"

namespace vorlandine::feedback {

struct Draft {
  std::string message;
  std::string email;
  bool includeDetails = false;
  bool empty() const { return message.empty() && email.empty() && !includeDetails; }
  bool operator==(const Draft&) const = default;
};

struct Saved {
  Draft draft;
  std::optional<std::string> id;
  bool operator==(const Saved&) const = default;
};

inline constexpr std::string_view kBusy = "Feedback is already busy. Try again in a moment.";
inline constexpr std::string_view kSaveRefusal = "Your draft couldn't be saved. Keep this sheet open and try again.";
inline constexpr std::string_view kUnreadable = "Your saved draft couldn't be read. It has been kept on this computer.";

// The draft of a command's arguments: exactly the three keys; throws DecodeError.
Draft decode_draft(const Fields& f);
Json draft_json(const Draft& d);
std::optional<Saved> parse_saved_draft(std::string_view bytes);
std::string saved_json(const Saved& s);  // compact
bool is_canonical_uuid_v4(std::string_view id);

// A refusal is the writer's sentence.
struct Refusal {
  std::string text;
};

struct FeedbackLock {
  platform::FileLock lock;
};
std::variant<FeedbackLock, Refusal> take_feedback_lock(const std::filesystem::path& folder);

// All of these expect the lock held.
std::variant<std::monostate, Saved, Refusal> read_saved_draft(const std::filesystem::path& folder);
std::variant<Saved, Refusal> keep_feedback_draft(const std::filesystem::path& folder, const Draft& draft,
                                                 bool want_id);
std::optional<Refusal> remove_saved_draft(const std::filesystem::path& folder);

// The three commands' bodies (`folder` is app data, or none when it is unknown).
std::variant<Draft, Refusal> load_feedback_draft(const std::optional<std::filesystem::path>& folder);
std::optional<Refusal> save_feedback_draft(const std::optional<std::filesystem::path>& folder, const Draft& draft);
std::optional<Refusal> discard_feedback_draft(const std::optional<std::filesystem::path>& folder);

}  // namespace vorlandine::feedback
