#pragma once
// The commands of the host's stores in app data: a play's store files, its
// recovery snapshots and versions, and the writer's own format files.

#include "lib/dispatcher.hpp"
#include "lib/folder_host.hpp"

namespace vorlandine {

void add_play_store_commands(CommandTable& table, FolderHost& host);
void add_recovery_commands(CommandTable& table, FolderHost& host);
void add_versions_commands(CommandTable& table, FolderHost& host);
void add_formats_commands(CommandTable& table, FolderHost& host);

}  // namespace vorlandine
