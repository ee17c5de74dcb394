/*
 * Registers the window's commands on the main side as thin calls into one shared set of hooks. The
 * quit commands use the protocol pointer unchecked, so it must be set and outlive the table; the
 * other hooks may be empty.
 */
#include "lib/commands_desktop.hpp"

namespace vorlandine {

void add_desktop_commands(CommandTable& table, DesktopCommandHooks hooks) {
  auto h = std::make_shared<DesktopCommandHooks>(std::move(hooks));
  table.add("quit_heard", Runs::main, [h](Args& a) {
    auto id = a.u64("id");
    h->quit->heard(id);
    return Json();
  });
  table.add("quit_settled", Runs::main, [h](Args& a) {
    // Both arguments are read first, so a bad one leaves the protocol untouched.
    auto id = a.u64("id");
    bool go = a.boolean("go");
    h->quit->settle(id, go);
    return Json();
  });
  table.add("quit_now", Runs::main, [h](Args&) {
    h->quit->quit_now();
    return Json();
  });
  table.add("page_painted", Runs::main, [h](Args&) {
    if (h->page_painted) h->page_painted();
    return Json();
  });
  table.add("system_accent", Runs::main, [h](Args&) {
    auto accent = h->accent_colour ? h->accent_colour() : std::nullopt;
    return accent ? Json(*accent) : Json();
  });
  table.add("steady_caret", Runs::main, [h](Args&) { return Json(h->steady_caret ? h->steady_caret() : false); });
}

}  // namespace vorlandine
