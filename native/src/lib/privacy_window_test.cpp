// The privacy rule in the real window: a writer whose Plays folder, play, character and dialogue
// carry marker words types, saves, exports, meets an error and a page error, and nothing of those
// words reaches what would be sent, the diagnostics text, the error log or a crash record.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

const std::vector<std::string> kMarkers = {"Quillmarrow", "Brindlewick", "ZANTHROPE", "Grumbleoak"};

std::string marker_in(const std::string& bytes) {
  for (const auto& m : kMarkers) {
    std::string lower = m, hay = bytes;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : hay) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (hay.find(lower) != std::string::npos) return m;
  }
  return {};
}

// The clipboard's text as another program on the display reads it.
std::string clipboard_text(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return "(no display)";
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
       into = XInternAtom(d, "VORL_PASTE", False);
  XConvertSelection(d, clipboard, utf8, into, w, CurrentTime);
  std::string out = "(no answer)";
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    if (!XPending(d)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != SelectionNotify) continue;
    if (e.xselection.property == None) break;
    Atom type;
    int format;
    unsigned long n, left;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, into, 0, 1 << 20, False, AnyPropertyType, &type, &format, &n, &left, &data);
    out = data ? std::string(reinterpret_cast<char*>(data), n) : "";
    if (data) XFree(data);
    break;
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return out;
}

json invoke(RunningProgram& p, const std::string& command, const json& args) {
  return p.eval("const b = window.__VORLANDINE_NATIVE__;"
                "try { return { ok: await b.invoke(" + json(command).dump() + ", " + args.dump() + ") }; }"
                "catch (e) { return { error: String(e) }; }");
}

struct Privacy : FreshHome {
  Privacy() : FreshHome("privacy-Quillmarrow") {}
  fs::path app_data = home / "data/org.kestry.vorlandine";

  // Every byte of the program's own records in app data that reports and diagnostics draw on.
  std::string records() const {
    std::string all;
    std::error_code ec;
    for (const char* name : {"error-codes.json", "last-version", "active.json"}) all += read_text(app_data / name);
    for (auto it = fs::directory_iterator(app_data / "crashes", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      all += read_text(it->path());
    return all;
  }
};

TEST_F(Privacy, NoWordOfTheWritersReachesReportsDiagnosticsOrRecords) {
  const fs::path pdf = home / "out/Brindlewick.pdf";
  std::string sent;
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    program.call("resize", {{"width", 1280}, {"height", 1000}});
    WriterAtWindow writer(program, x);
    ASSERT_EQ(writer.make_play("Brindlewick"), "");

    // A scene with the character and a line of dialogue, typed and saved.
    ASSERT_TRUE(writer.wait_still(".paneroot .play-editor .pl-action"));
    ASSERT_TRUE(writer.click_end_of(".paneroot .play-editor .pl-action"));
    writer.press(XK_End);
    writer.type("\nINT. HALL - NIGHT\nZANTHROPE\nGrumbleoak was here.");
    ASSERT_TRUE(file_holds(home / "Documents/Plays/Brindlewick/Brindlewick.fountain", "Grumbleoak was here."));

    // The export, answered through the dialog seam.
    fs::create_directories(pdf.parent_path());
    ASSERT_TRUE(program.call("script-dialogs", {{"answers", json::array({pdf.string()})}}).value("ok", false));
    writer.chord({XK_Control_L}, XK_E);
    ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Export PDF…')"));
    ASSERT_TRUE(writer.click_button("Export PDF…"));
    for (auto end = Clock::now() + std::chrono::seconds(60); !fs::exists(pdf) && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(fs::exists(pdf)) << "the export did not land";
    ASSERT_TRUE(writer.wait_for("!document.querySelector('[role=dialog]')"));

    // An error the writer sees: the play's folder stops taking writes while they type.
    json under = json::array({(home / "Documents/Plays/Brindlewick").string()});
    ASSERT_TRUE(program.call("refuse-writes", {{"under", under}, {"code", EACCES}}).value("ok", false));
    ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
    writer.press(XK_End);
    writer.type("\nGrumbleoak again.");
    ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent === 'Not saved'"));
    program.call("refuse-writes", {{"under", json::array()}, {"code", 0}});

    // A page error whose message names the writing, and what the page would send of one.
    program.eval("setTimeout(() => { throw new TypeError('Grumbleoak in Brindlewick'); }, 0); return true;");
    ASSERT_EQ(invoke(program, "telemetry_page_error", {{"name", "Grumbleoak"}, {"frames", json::array({json::array({3, 4})})}}),
              json({{"ok", nullptr}}));
    // Page events the page may send with the writer's names in them are reduced or refused.
    invoke(program, "telemetry_record", {{"event", {{"name", "pdf_exported"}, {"kind", "whole"}, {"format", "Quillmarrow"}}}});
    invoke(program, "telemetry_record", {{"event", {{"name", "error_shown"}, {"code", "Grumbleoak"}}}});
    invoke(program, "telemetry_record", {{"event", {{"name", "error_shown"}, {"code", "E-SAVE"}}}});

    // Copy Diagnostics as the writer asks for it, read back from the clipboard.
    json copied = invoke(program, "diagnostics_copy", {{"formatsInUse", json::array({"Quillmarrow", "dg-modern"})}});
    ASSERT_TRUE(copied.contains("ok")) << copied;
    const std::string text = copied["ok"].get<std::string>();
    EXPECT_EQ(clipboard_text(x.display()), text);
    EXPECT_NE(text.find("Formats       user, dg-modern\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  E-SAVE"), std::string::npos) << text;
    EXPECT_NE(text.find("page_error  1 stack frames"), std::string::npos) << text;
    EXPECT_EQ(marker_in(text), "") << text;

    for (auto& r : program.call("pending-reports")["requests"]) sent += r["body"].get<std::string>();
    writer.screenshot("privacy-1-after");
  }
  // The crash recorded this run is queued at the next start: the envelope it would go as.
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    for (auto& r : program.call("pending-reports")["requests"]) sent += r["body"].get<std::string>();
    json review = invoke(program, "diagnostics_review", {{"formatsInUse", json::array()}});
    EXPECT_EQ(marker_in(review.dump()), "") << review;
  }
  EXPECT_EQ(marker_in(sent), "") << sent;
  const std::string kept = records();
  EXPECT_NE(kept.find("\"page_error\""), std::string::npos) << kept;
  EXPECT_NE(kept.find("E-SAVE"), std::string::npos) << kept;
  EXPECT_EQ(marker_in(kept), "") << kept;
}

}  // namespace
}  // namespace vorlandine::testing_desktop
