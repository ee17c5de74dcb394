#pragma once
// The engine's answers as the page receives them, keys in their fixed order.

#include <nlohmann/json.hpp>

#include "vault/folder_facts.hpp"
#include "vault/listing.hpp"
#include "vault/vault.hpp"

namespace vorlandine::vault {

using ojson = nlohmann::ordered_json;

ojson to_json(const WriteOutcome& o);
ojson to_json(const ReadResult& r);
ojson to_json(const PendingMove& m);
ojson to_json(const OpenResult& r);
ojson to_json(const SavedCopy& c);
ojson to_json(const VaultEntry& e);
ojson to_json(const PlayDir& d);
ojson to_json(const FolderFacts& f);
ojson to_json(const OpenedFacts& f);  // without "folder", which the command adds

// vault_begin_move's answer: {status "ok", intent} or {status "refused", message, blocked}.
ojson move_start_ok(const PendingMove& m);
ojson move_start_refused(const std::string& message, bool blocked);
// The whole answer of a begun move: begin_move, or its refusal with whether the
// journal still holds a record.
ojson begin_move_answer(const OpenVault& vault, const std::string& from, const std::string& to,
                        const std::optional<std::string>& manifest,
                        const std::optional<std::string>& payload);

template <class T>
ojson to_json_list(const std::vector<T>& items) {
  ojson a = ojson::array();
  for (const auto& i : items) a.push_back(to_json(i));
  return a;
}

}  // namespace vorlandine::vault
