#pragma once
// The commands of the host's stores in app data: a play's store files, its
// recovery snapshots and versions, and the writer's own format files.

#include "lib/dispatcher.hpp"
#include "lib/folder_host.hpp"
#include "vault/io_error.hpp"

namespace vorlandine {

// A store's result, or its error in the vault's classified words.
template <class T>
T answered(Result<T> r) {
  if (!r.ok()) throw CommandError(vault::describe_io_error(r.take_error()));
  return std::move(r.value());
}

void add_play_store_commands(CommandTable& table, FolderHost& host);
void add_recovery_commands(CommandTable& table, FolderHost& host);
void add_versions_commands(CommandTable& table, FolderHost& host);
void add_formats_commands(CommandTable& table, FolderHost& host);

}  // namespace vorlandine
