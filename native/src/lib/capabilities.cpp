#include "lib/capabilities.hpp"

namespace vorlandine {

Json capabilities_record() {
  // A PC's key style, in this desktop's own words: nothing on screen speaks of another system.
  Json words = Json::object();
  // This desktop's own words: its file manager, its Trash, and "this computer".
  words["machine"] = "computer";
  words["system"] = "Linux";
  words["fileManager"] = "Files";
  words["trash"] = "Trash";
  Json c = Json::object();
  c["canPickFolder"] = true;
  c["pickerShowsMessage"] = true;
  c["canReveal"] = true;
  c["canExportAnywhere"] = true;
  c["canWatchFiles"] = true;
  c["keys"] = "pc";
  c["words"] = words;
  c["suggestedFolder"] = "documents";
  // Print opens the desktop's print window over ours.
  c["print"] = "panel";
  return c;
}

}  // namespace vorlandine
