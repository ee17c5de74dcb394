#pragma once
// Real key events for the program's window under a private X server: the X test extension
// presses and releases keys as a keyboard would, so they travel X, GDK, GTK and WebKit.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

namespace vorlandine::testing_desktop {

class XTypist {
 public:
  explicit XTypist(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (!dpy_) throw std::runtime_error("cannot open " + display);
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy_, &ev, &err, &major, &minor)) throw std::runtime_error("no XTEST on " + display);
  }
  ~XTypist() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  XTypist(const XTypist&) = delete;
  XTypist& operator=(const XTypist&) = delete;

  // Gives the keyboard to the largest mapped top-level window: the program's, on a server with no window manager.
  bool focus_program_window() {
    Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &children, &count)) return false;
    Window best = 0;
    long best_area = 0;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable) continue;
      long area = long(a.width) * a.height;
      if (area > best_area) best = children[i], best_area = area;
    }
    if (children) XFree(children);
    if (!best) return false;
    XSetInputFocus(dpy_, best, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
    return true;
  }

  // Printable ASCII, one key at a time, with Shift where the keyboard needs it.
  void type(const std::string& text, std::chrono::milliseconds gap = std::chrono::milliseconds(8)) {
    for (char c : text) {
      KeySym sym = c == ' ' ? XK_space : c == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(c));
      press(sym);
      std::this_thread::sleep_for(gap);
    }
  }

  // A key held with Control, as a chord is pressed.
  void chord_ctrl(KeySym sym) {
    KeyCode ctrl = XKeysymToKeycode(dpy_, XK_Control_L);
    XTestFakeKeyEvent(dpy_, ctrl, True, CurrentTime);
    press(sym);
    XTestFakeKeyEvent(dpy_, ctrl, False, CurrentTime);
    XFlush(dpy_);
  }

  // Keys held (Control, Shift, Alt) while one is pressed, as a chord is played.
  void chord(std::initializer_list<KeySym> held, KeySym sym) {
    for (KeySym h : held) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, h), True, CurrentTime);
    press(sym);
    for (auto h = std::rbegin(held); h != std::rend(held); ++h) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, *h), False, CurrentTime);
    XFlush(dpy_);
  }

  // A button (the left one unless told) pressed and released at a point of the screen, the pointer moved there first.
  // `times` presses in a row make a double or triple click.
  void click(int x, int y, unsigned button = 1, int times = 1) {
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
    XSync(dpy_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int i = 0; i < times; ++i) {
      XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
      XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    }
    XFlush(dpy_);
  }

  // How many windows are mapped at the top of the screen: a popup menu of the toolkit's is one more.
  int viewable_windows() {
    Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &children, &count)) return -1;
    // A menu closing between the listing and the look is gone, not an error: Xlib's own handler
    // would end the test.
    XSync(dpy_, False);
    auto* before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int viewable = 0;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable) ++viewable;
    }
    XSync(dpy_, False);
    XSetErrorHandler(before);
    if (children) XFree(children);
    return viewable;
  }

  void press(KeySym sym) {
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code == 0) throw std::runtime_error("no key for a character");
    // Shift when the symbol is not the key's first level.
    bool shift = first_level(code) != sym;
    KeyCode shift_code = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy_, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy_, shift_code, False, CurrentTime);
    XFlush(dpy_);
  }

 private:
  KeySym first_level(KeyCode code) {
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(dpy_, code, 1, &per);
    KeySym first = syms && per > 0 ? syms[0] : NoSymbol;
    if (syms) XFree(syms);
    return first;
  }

  Display* dpy_;
};

}  // namespace vorlandine::testing_desktop
