/*
 * Builds UpdateState values and writes them as JSON. Each factory starts from `of`, which leaves
 * the other fields at their defaults, and fills in what its kind carries. to_json then switches on
 * the kind and writes those same fields, so a field added to a kind has to be added in both
 * places.
 */
#include "updates/state.hpp"

namespace vorlandine::updates {

std::string_view written_form(FailureReason r) {
  switch (r) {
    case FailureReason::offline: return "offline";
    case FailureReason::signature: return "signature";
    case FailureReason::noKey: return "noKey";
    case FailureReason::other: return "other";
  }
  // Reached only by a value outside the enumerators. With no default case above, a compiler can
  // warn when a new enumerator has no text.
  return "other";
}

UpdateState UpdateState::up_to_date(std::uint64_t at) {
  UpdateState s = of(Kind::upToDate);
  s.checked_at = at;
  return s;
}
UpdateState UpdateState::downloading(std::string version, std::uint64_t received, std::optional<std::uint64_t> total) {
  UpdateState s = of(Kind::downloading);
  s.version = std::move(version);
  s.received = received;
  s.total = total;
  return s;
}
UpdateState UpdateState::ready(std::string version, std::optional<std::string> notes, std::optional<std::int64_t> published) {
  UpdateState s = of(Kind::ready);
  s.version = std::move(version);
  s.notes = std::move(notes);
  s.published_at = published;
  return s;
}
UpdateState UpdateState::installing(std::string version) {
  UpdateState s = of(Kind::installing);
  s.version = std::move(version);
  return s;
}
UpdateState UpdateState::failed(FailureReason reason, std::string message, std::uint64_t at) {
  UpdateState s = of(Kind::failed);
  s.reason = reason;
  s.message = std::move(message);
  s.checked_at = at;
  return s;
}

// Copies just what the page is shown; the archive address, signature and request headers stay out
// of the state.
UpdateState ready_state_of(const UpdateDescription& d) { return UpdateState::ready(d.version, d.notes, d.published_at); }

Json to_json(const UpdateState& s) {
  using K = UpdateState::Kind;
  // Keys come out in the order they are assigned, and the tests compare the dumped text, so `kind`
  // has to be assigned first in each case.
  Json j = Json::object();
  // An empty optional still gets its key, with null as the value, so a reader can rely on the key
  // being there.
  auto opt = [](const auto& o) -> Json { return o ? Json(*o) : Json(nullptr); };
  switch (s.kind) {
    case K::idle: j["kind"] = "idle"; break;
    case K::unconfigured: j["kind"] = "unconfigured"; break;
    case K::checking: j["kind"] = "checking"; break;
    case K::unavailable: j["kind"] = "unavailable"; break;
    case K::upToDate:
      j["kind"] = "upToDate";
      j["checkedAt"] = s.checked_at;
      break;
    case K::downloading:
      j["kind"] = "downloading";
      j["version"] = s.version;
      j["received"] = s.received;
      j["total"] = opt(s.total);
      break;
    case K::ready:
      j["kind"] = "ready";
      j["version"] = s.version;
      j["notes"] = opt(s.notes);
      j["publishedAt"] = opt(s.published_at);
      break;
    case K::installing:
      j["kind"] = "installing";
      j["version"] = s.version;
      break;
    case K::failed:
      j["kind"] = "failed";
      j["reason"] = std::string(written_form(s.reason));
      j["message"] = s.message;
      j["checkedAt"] = s.checked_at;
      break;
  }
  return j;
}

}  // namespace vorlandine::updates
