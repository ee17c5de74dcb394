#pragma once
// The tutorials' commands: progress, practice sessions and keeping a practice as a play.

#include "lib/folder_host.hpp"

namespace vorlandine {

void add_tutorials_commands(CommandTable& table, FolderHost& host);

}  // namespace vorlandine
