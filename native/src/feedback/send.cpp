/*
 * Sends a feedback draft to the service and turns the outcome into a sentence for the writer, or
 * none when it was delivered. The draft is stored with its identifier before it is checked or
 * posted, so a refusal or a failed send loses nothing. The lock taken at the start is held across
 * the network call. The stored draft is removed after a 201 answer that repeats the same
 * identifier.
 */
#include "feedback/send.hpp"

#include "base/strict_json.hpp"
#include "base/text.hpp"

namespace vorlandine::feedback {

namespace {

// ASCII alone, whatever the locale; the bytes of an accented letter in UTF-8 fail.
bool alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// Expects text already trimmed, since a space fails. The first '@' splits it, and a second one
// fails as a character of the domain. The limit of 254 counts bytes.
bool email_has_accepted_form(std::string_view s) {
  static constexpr std::string_view local_extra = ".!#$%&'*+/=?^_`{|}~-";
  if (s.size() > 254) return false;
  auto at = s.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  for (unsigned char c : s.substr(0, at))
    if (!alnum(c) && local_extra.find(static_cast<char>(c)) == std::string_view::npos) return false;
  std::string_view domain = s.substr(at + 1);
  if (domain.find('.') == std::string_view::npos) return false;
  std::size_t i = 0;
  // Takes the domain label by label, so "b..c" and "b." both fail on an empty label. After a final
  // dot `i` equals the length, which substr accepts and answers with an empty view.
  for (;;) {
    std::size_t j = domain.find('.', i);
    std::string_view label = domain.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (label.empty() || !alnum(label.front()) || !alnum(label.back())) return false;
    for (unsigned char c : label)
      if (!alnum(c) && c != '-') return false;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return true;
}

std::variant<std::string, Refusal> validate_feedback_draft(const Saved& kept, const std::optional<std::string>& details) {
  const Draft& d = kept.draft;
  if (text::trim(d.message).empty()) return Refusal{"Write a message first."};
  // Asking for one more than the limit is enough to tell 10,000 from 10,001.
  if (text::grapheme_count(d.message, kMessageLimit + 1) > kMessageLimit)
    return Refusal{"Shorten your message to 10,000 characters to send."};
  // The address is sent trimmed, and left out when it is blank; the message goes out with its
  // spaces as typed.
  const std::string email = text::trim(d.email);
  if (!email.empty() && !email_has_accepted_form(email)) return Refusal{"Check your email address."};
  if (d.includeDetails && (!details || details->size() > kMaxDetails))
    return Refusal{"Technical details are unavailable. Uncheck Include technical details to send."};
  if (!kept.id) return Refusal{std::string(kNotSent)};
  Json body = Json::object();
  body["id"] = *kept.id;
  body["message"] = d.message;
  if (!email.empty()) body["email"] = email;
  if (d.includeDetails) body["details"] = *details;
  // dump throws on text that is not valid UTF-8. The size is measured on the finished JSON, so
  // escapes and details count too.
  try {
    std::string out = body.dump();
    if (out.size() > kMaxBody) return Refusal{"This message is too large to send. Shorten it and try again."};
    return out;
  } catch (const nlohmann::json::exception&) {
    return Refusal{std::string(kNotSent)};
  }
}

std::optional<Refusal> send_feedback(const SendSetup& setup, const Draft& draft,
                                     const std::optional<std::string>& details) {
  if (!setup.folder) return Refusal{std::string(kSaveRefusal)};
  auto lock = take_feedback_lock(*setup.folder);
  if (auto* r = std::get_if<Refusal>(&lock)) return *r;
  // Comes before the checks, so a draft that fails them is still saved. Asking for an identifier
  // reuses the stored one when the draft is unchanged.
  auto kept = keep_feedback_draft(*setup.folder, draft, true);
  if (auto* r = std::get_if<Refusal>(&kept)) return *r;
  const Saved& saved = std::get<Saved>(kept);
  auto body = validate_feedback_draft(saved, details);
  if (auto* r = std::get_if<Refusal>(&body)) return *r;
  if (!setup.post) return Refusal{std::string(kNotSent)};

  using F = telemetry::PostResult::Failure;
  auto answer = setup.post(telemetry::PostRequest{setup.url, "application/json", std::get<std::string>(body),
                                                  setup.timeout, kMaxAnswer});
  if (answer.failure == F::connect) return Refusal{std::string(kOffline)};
  if (answer.failure != F::none) return Refusal{std::string(kNotSent)};

  auto parsed = parse_bounded<Json>(answer.body);
  // Gives none for a body that is not an object, or a member that is missing or not a string.
  auto field = [&](const char* key) -> std::optional<std::string> {
    if (!parsed.is_object()) return std::nullopt;
    auto it = parsed.find(key);
    if (it == parsed.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // saved.id is set here, since validation refuses a draft without one; an answer with no id
  // therefore cannot match.
  if (answer.status == 201 && field("id") == saved.id) {
    // If the removal fails the writer sees that refusal, and the stored identifier remains for a
    // retry of the same draft.
    if (auto r = remove_saved_draft(*setup.folder)) return r;
    return std::nullopt;
  }
  if (answer.status >= 400 && answer.status <= 499) {
    // A reason from the service is shown when it equals one of these exactly; other text is
    // dropped and the general sentence stands alone.
    static const std::string known[] = {"Check your email address.", "Technical details are too long.",
                                        "This message is too large to send.",
                                        "Shorten your message to 10,000 characters to send."};
    std::string text(kRefused);
    if (auto reason = field("reason"))
      for (const auto& k : known)
        if (*reason == k) text += " " + k;
    return Refusal{text};
  }
  // Reached by a 201 with another identifier, other 2xx codes, redirects and server errors.
  return Refusal{std::string(kNotSent)};
}

}  // namespace vorlandine::feedback
