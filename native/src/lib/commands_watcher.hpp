#pragma once
#include "lib/folder_host.hpp"

namespace vorlandine {

// The folder watcher: started by vault_open for the folder it opened, and
// watcher_status, its health (null while no folder is open).
void add_watcher_commands(CommandTable& table, FolderHost& host);

}  // namespace vorlandine
