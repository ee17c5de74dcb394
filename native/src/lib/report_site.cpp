#include "lib/telemetry_start.hpp"

// Alone in its file: the loopback test build links another definition in its place.
namespace vorlandine {

ReportSite report_site() { return {net::maker_hosts(), net::Client()}; }

}  // namespace vorlandine
