#include "lib/capabilities.hpp"

namespace vorlandine {

Json capabilities_record() {
  Json words = Json::object();
  words["machine"] = "PC";
  words["system"] = "Windows";
  words["fileManager"] = "File Explorer";
  words["trash"] = "Recycle Bin";
  Json c = Json::object();
  c["canPickFolder"] = true;
  c["pickerShowsMessage"] = true;
  c["canReveal"] = true;
  c["canExportAnywhere"] = true;
  c["canWatchFiles"] = true;
  c["keys"] = "pc";
  c["words"] = words;
  c["suggestedFolder"] = "documents";
  c["print"] = "pdf-app";
  return c;
}

}  // namespace vorlandine
