/*
 * Registers the commands through which the page records telemetry, reads diagnostics and handles
 * feedback. Handlers that need the hooks share one constant copy of them, and those that need the
 * telemetry state look it up on each call, so registration can come before that state exists.
 * Until then events and page errors are dropped, while diagnostics fail with an error.
 */
#include "lib/commands_telemetry.hpp"

#include "feedback/draft_store.hpp"
#include "feedback/send.hpp"
#include "telemetry/diagnostics.hpp"
#include "telemetry/telemetry.hpp"
#include "telemetry/usage.hpp"

#include <memory>

namespace vorlandine {

namespace {

telemetry::PageFrame decode_frame(const Json& v) {
  static const std::vector<std::string> keys = {"lineno", "colno"};
  if (v.is_array()) {
    if (v.size() != 2) throw DecodeError("invalid length " + std::to_string(v.size()) + ", expected struct PageFrame with 2 elements");
    return {decode_value::u64(v[0]), decode_value::u64(v[1])};
  }
  if (!v.is_object()) throw DecodeError(decode_text::invalid_type(v, "struct PageFrame"));
  for (const auto& [key, _] : v.items())
    if (key != "lineno" && key != "colno") throw DecodeError(decode_text::unknown_field(key, keys));
  Fields f(v, {}, "struct PageFrame");
  return {f.u64("lineno"), f.u64("colno")};
}

// Shared by the review and copy commands, so both build the report the same way. Throws, in this
// order, when no telemetry state is registered, when the hook gives no app data folder, and when
// the state has no data folder.
std::string diagnostics_text(const ReportCommandHooks& h, const std::vector<std::string>& formats) {
  auto state = telemetry::registered_telemetry();
  if (!state) throw CommandError("diagnostics are not ready yet");
  auto app_data = h.app_data();
  if (!app_data) throw CommandError("the app data folder could not be found");
  if (!state->data_folder) throw CommandError("the app has no data folder");
  telemetry::DiagnosticsInputs in;
  in.app_data = *app_data;
  in.data_folder = *state->data_folder;
  in.formats_in_use = formats;
  in.version = state->version;
  in.system = state->os_name + " " + state->os_version;
  in.arch = state->arch;
  in.channel = state->channel;
  // Says only that a report client exists, not that sharing is on.
  in.reports_configured = state->client.has_value();
  in.providers_for = h.providers_for;
  return telemetry::build_diagnostics_text(telemetry::gather_diagnostics_facts(in));
}

}  // namespace

void add_report_commands(CommandTable& t, ReportCommandHooks hooks) {
  // The handlers stay in the table after this function returns, so they own the hooks jointly.
  auto h = std::make_shared<const ReportCommandHooks>(std::move(hooks));

  t.add("telemetry_configured", Runs::main, [](Args&) { return Json(telemetry::telemetry_is_configured()); });

  t.add("telemetry_record", Runs::task, [](Args& a) {
    auto event = a.record("event", "internally tagged enum PageEvent", telemetry::decode_page_event);
    // Decoding comes first, so a malformed event is an error even when there is no state to record
    // it.
    if (auto state = telemetry::registered_telemetry()) telemetry::record_page_event(*state, event);
    return Json(nullptr);
  });

  t.add("telemetry_page_error", Runs::task, [](Args& a) {
    std::string name = a.text("name");
    const Json& list = a.value("frames");
    if (!list.is_array()) throw ArgError("frames", decode_text::invalid_type(list, "a sequence"));
    std::vector<telemetry::PageFrame> frames;
    // Every frame is decoded before the state is looked up, so one bad frame fails the whole
    // "frames" argument and nothing is recorded.
    try {
      for (const auto& item : list) frames.push_back(decode_frame(item));
    } catch (const DecodeError& e) {
      throw ArgError("frames", e.what());
    }
    auto state = telemetry::registered_telemetry();
    if (state && state->data_folder)
      (void)telemetry::record_page_error(*state->data_folder / "crashes", name, frames, *state);
    return Json(nullptr);
  });

  t.add("diagnostics_review", Runs::task, [h](Args& a) {
    auto formats = a.text_list("formatsInUse");
    return Json(diagnostics_text(*h, formats));
  });

  t.add("diagnostics_copy", Runs::task, [h](Args& a) {
    auto formats = a.text_list("formatsInUse");
    std::string text = diagnostics_text(*h, formats);
    // The text is answered only once the copy has succeeded, so the caller gets the same text that
    // was copied.
    if (auto error = h->copy_to_clipboard(text)) throw CommandError(*error);
    return Json(text);
  });

  // Captured by value in the save and send handlers, so both decode a draft alike.
  auto draft_of = [](Args& a) { return a.record("draft", "struct FeedbackDraft", feedback::decode_draft); };

  t.add("feedback_load", Runs::main, [h](Args&) {
    auto loaded = feedback::load_feedback_draft(h->app_data());
    if (auto* r = std::get_if<feedback::Refusal>(&loaded)) throw CommandError(r->text);
    return feedback::draft_json(std::get<feedback::Draft>(loaded));
  });

  t.add("feedback_save", Runs::main, [h, draft_of](Args& a) {
    auto draft = draft_of(a);
    if (auto r = feedback::save_feedback_draft(h->app_data(), draft)) throw CommandError(r->text);
    return Json(nullptr);
  });

  t.add("feedback_discard", Runs::main, [h](Args&) {
    if (auto r = feedback::discard_feedback_draft(h->app_data())) throw CommandError(r->text);
    return Json(nullptr);
  });

  t.add("feedback_send", Runs::task, [h, draft_of](Args& a) {
    auto draft = draft_of(a);
    auto details = a.opt_text("details");
    // Built for each call, so the app data folder is asked for again every time.
    feedback::SendSetup setup{h->app_data(), h->feedback_url, h->post};
    if (auto r = feedback::send_feedback(setup, draft, details)) throw CommandError(r->text);
    return Json(nullptr);
  });

  t.add("feedback_copy", Runs::main, [h](Args& a) {
    std::string message = a.text("message");
    if (auto error = h->copy_to_clipboard(message)) throw CommandError(*error);
    return Json(nullptr);
  });
}

}  // namespace vorlandine
