#pragma once
#include "lib/folder_host.hpp"
#include "opens/pending_opens.hpp"

namespace vorlandine {

// Files opened from outside: taking the queue, the facts around one, and reading
// it as text, bytes or a package. Only paths in the readable set are read.
void add_opened_commands(CommandTable& table, FolderHost& host, opens::PendingOpens& pending);

}  // namespace vorlandine
