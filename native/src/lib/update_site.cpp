#include "base/app_config.hpp"
#include "lib/commands_updates.hpp"

// Alone in its file: the loopback test build links another definition in its place.
namespace vorlandine {

UpdateSite update_site() { return {net::maker_hosts(), net::Client(), app_config().plugins}; }

}  // namespace vorlandine
