#pragma once
// The program's telemetry start, in the setup hook once the window and the
// settings are there: the crash context, the state, the sender thread.

#include <memory>

#include "settings/settings.hpp"
#include "telemetry/http.hpp"

namespace vorlandine {

// The report client's way out; none in a build that cannot report.
telemetry::Poster report_poster();
// https://<feedback host>/v1/messages
std::string feedback_url();

void start_program_telemetry();

// The settings update's calls: sharing off before the write, the record after it.
void fill_telemetry_settings_hooks(settings::Hooks& hooks);

}  // namespace vorlandine
