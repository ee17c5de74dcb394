#pragma once
// The program's telemetry start, in the setup hook once the window and the
// settings are there: the crash context, the state, the sender thread.

#include <memory>

#include "network/hosts.hpp"
#include "network/http.hpp"
#include "settings/settings.hpp"
#include "telemetry/http.hpp"

namespace vorlandine {

// Reports and feedback posted through the network floor's client: https only, certificates
// checked, no redirect followed, the answer cut at its limit as it arrives.
telemetry::Poster poster_for(net::Client client);
telemetry::Poster report_poster();
// https://<feedback host>/v1/messages
std::string feedback_url(const net::NetHosts& hosts = net::maker_hosts());

// Where the sending thread's reports go and the client that takes them there: the maker's
// report host over the system's trust. In a file of its own (report_site.cpp), so that the
// loopback test build can link its own in that file's place; the program has no other.
struct ReportSite {
  net::NetHosts hosts;
  net::Client client;
};
ReportSite report_site();

void start_program_telemetry();

// The settings update's calls: sharing off before the write, the record after it.
void fill_telemetry_settings_hooks(settings::Hooks& hooks);

}  // namespace vorlandine
