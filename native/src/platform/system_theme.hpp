#pragma once
#include "window_color/window_color.hpp"

namespace vorlandine::platform {

// Reads the desktop's appearance: the appearance portal where a session bus has one, and
// GTK's own settings. Main thread.
window_color::SystemAppearance read_system_appearance();

// Whether the desktop asks for a text caret that does not blink: GTK's `gtk-cursor-blink`
// off. Main thread.
bool system_steady_caret();

// Makes GTK (and with it the page's prefers-color-scheme) agree with the portal's
// colour scheme, so the window and the page's first frame read the same fact.
void mirror_portal_scheme(const window_color::SystemAppearance& system);

}  // namespace vorlandine::platform
