// A format made at the real window: a writer opens the play's built-in format, is offered a copy
// at the first keystroke, changes its margins and an element with real keys, saves it into the
// Formats folder and exports it; another copy of the program, in another home, imports the file
// and its play takes the format. Screenshots of the designer and Settings › Formats in both desk
// colours.
#include <gtest/gtest.h>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct FormatAtWindow : FreshHome {
  FormatAtWindow() : FreshHome("formats") {}
  fs::path shared = home / "shared";
};

std::string quoted(const std::string& s) { return json(s).dump(); }

// The field of the designer whose visible label is `label`.
std::string field_of(const std::string& label) {
  return "[...document.querySelectorAll('.fd-field')].find((f) => f.querySelector('.fd-field__label')?.textContent === " +
         quoted(label) + ")?.querySelector('input')";
}

// Clicks into a designer field and types `text` over what it holds.
void retype(WriterAtWindow& w, const std::string& label, const std::string& text) {
  const std::string find = field_of(label);
  ASSERT_TRUE(w.wait_for(find)) << label;
  ASSERT_TRUE(w.program().eval("const e = " + find + "; e.scrollIntoView({ block: 'center' }); return true;").get<bool>());
  ASSERT_TRUE(w.click_on(find)) << label;
  ASSERT_TRUE(w.wait_for("document.activeElement === " + find)) << label << " took no focus";
  w.chord({XK_Control_L}, XK_a);
  w.type(text);
  ASSERT_TRUE(w.wait_for("(" + find + ").value === " + quoted(text))) << label;
}

// The document menu's item `id`, through the script title's pull-down.
bool document_menu(WriterAtWindow& w, const std::string& id) {
  if (!w.wait_for("document.querySelector('[data-tutorial=\"document-menu\"]')") || !w.click("[data-tutorial=\"document-menu\"]"))
    return false;
  const std::string item = "[data-menu-id=\"" + id + "\"]";
  return w.wait_for("document.querySelector('" + item + "')") && w.click(item);
}

bool open_formats_page(WriterAtWindow& w) {
  if (!document_menu(w, "all-formats")) return false;
  return w.wait_for("document.querySelector('[data-menu-id=\"manage-formats\"]')") && w.click("[data-menu-id=\"manage-formats\"]") &&
         w.wait_for("document.querySelector('[data-testid=\"formats-section\"]')") &&
         // The sheet comes in moving: a click aimed before it rests lands beside its button.
         w.wait_still("[data-testid=\"formats-section\"] .fmt-buttons");
}

const char* kRowButton = "[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === %s)";

std::string row_button(const std::string& name) {
  char buf[512];
  std::snprintf(buf, sizeof buf, kRowButton, quoted(name).c_str());
  return buf;
}

TEST_F(FormatAtWindow, MadeFromABuiltInSavedExportedAndReadByAnotherCopy) {
  const fs::path exported = shared / "wide-stage.json";
  fs::create_directories(shared);
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    program.call("resize", {{"width", 1280}, {"height", 900}});
    WriterAtWindow w(program, x);
    ASSERT_EQ(w.make_play("Prompt"), "");

    // The play's own format is built in: it opens read-only, and the first keystroke offers a copy.
    ASSERT_TRUE(document_menu(w, "edit-format"));
    ASSERT_TRUE(w.wait_for("document.querySelector('[data-testid=\"format-designer\"]')"));
    ASSERT_TRUE(w.wait_for("document.querySelector('[data-testid=\"designer-status\"]')?.textContent === 'Can’t be changed.'"));
    ASSERT_TRUE(w.wait_for("document.querySelectorAll('.fd-preview__sheet .export-line').length > 20")) << "the sampler was not drawn";
    ASSERT_TRUE(w.wait_still("[data-testid=\"format-designer\"] .fd-form")) << "the designer did not come to rest";
    ASSERT_TRUE(w.click_on(field_of("Name")));
    // A key sent before the click has given the field the keyboard goes to the page instead.
    ASSERT_TRUE(w.wait_for("document.activeElement === " + field_of("Name"))) << "the name took no focus";
    w.type("x");
    ASSERT_TRUE(w.wait_for("document.querySelector('[data-testid=\"designer-duplicate-prompt\"]')")) << "no offer of a copy";
    EXPECT_TRUE(program.eval("return (" + field_of("Name") + ").value;").get<std::string>() == "Dramatists Guild — Modern");
    w.press(XK_Return);
    ASSERT_TRUE(w.wait_for("!document.querySelector('[data-testid=\"designer-duplicate-prompt\"]')"));
    ASSERT_TRUE(w.wait_for("document.activeElement === " + field_of("Name") + " && document.activeElement.value === ''"));
    w.type("Wide Stage");
    ASSERT_TRUE(w.wait_for("(" + field_of("Name") + ").value === 'Wide Stage'"));

    const int pages_before = program.eval("return document.querySelectorAll('.fd-preview__sheet').length;").get<int>();
    retype(w, "Left margin", "2");
    retype(w, "Right margin", "1.5");
    retype(w, "Top margin", "1.5");
    ASSERT_TRUE(w.click("[data-kind=\"dialogue\"] .fd-element__head"));
    retype(w, "Indent", "1.25");
    ASSERT_TRUE(w.wait_for("document.querySelectorAll('.fd-preview .export-line.is-moved').length > 0")) << "no line marked as moved";
    ASSERT_TRUE(w.wait_for("document.querySelectorAll('.fd-preview__sheet').length > " + std::to_string(pages_before)))
        << "a shorter page made no more pages";
    w.screenshot("format-designer-light");

    w.chord({XK_Control_L}, XK_s);
    ASSERT_TRUE(w.wait_for("document.querySelector('[data-testid=\"designer-status\"]')?.textContent === 'Saved as wide-stage.json.'"))
        << program.eval("return document.querySelector('[data-testid=\"designer-status\"]')?.textContent;");
    const fs::path stored = home / "data/org.kestry.vorlandine/formats/wide-stage.json";
    ASSERT_TRUE(fs::exists(stored));
    const std::string text = read_text(stored);
    const json saved = json::parse(text);
    EXPECT_EQ(saved["name"], "Wide Stage");
    EXPECT_EQ(saved["page"]["margins"]["left"], 2);
    EXPECT_EQ(saved["page"]["margins"]["right"], 1.5);
    EXPECT_EQ(saved["page"]["margins"]["top"], 1.5);
    EXPECT_EQ(saved["elements"]["dialogue"]["indentFromMargin"], 1.25);

    // Closed, then Settings › Formats lists it; its export goes where the writer chose.
    w.press(XK_Escape);
    ASSERT_TRUE(w.wait_for("!document.querySelector('[data-testid=\"format-designer\"]')"));
    ASSERT_TRUE(open_formats_page(w));
    ASSERT_TRUE(w.wait_for("document.querySelector('[data-format=\"wide-stage\"]')?.textContent.includes('wide-stage.json')"));
    w.screenshot("formats-page-light");
    ASSERT_TRUE(program.call("script-dialogs", {{"answers", json::array({exported.string()})}}).value("ok", false));
    ASSERT_TRUE(w.click_on(row_button("More actions for “Wide Stage”")));
    ASSERT_TRUE(w.wait_for("[...document.querySelectorAll('[role=menuitem]')].some((m) => m.textContent === 'Export…')"));
    ASSERT_TRUE(w.click_on("[...document.querySelectorAll('[role=menuitem]')].find((m) => m.textContent === 'Export…')"));
    ASSERT_TRUE(w.wait_for("document.body.textContent.includes('Exported “Wide Stage”')"));
    ASSERT_TRUE(fs::exists(exported));
    EXPECT_EQ(read_text(exported), text);
    json shown = program.call("dialogs-shown")["shown"];
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back()["title"], "Export Format");
    EXPECT_EQ(shown.back()["proposedName"], "wide-stage.json");
  }

  // Another copy of the program, another writer's home, in the dark desk colour.
  const fs::path other = home / "other";
  fs::create_directories(other / "Documents");
  fs::create_directories(other / "data/org.kestry.vorlandine");
  {
    std::ofstream(other / "data/org.kestry.vorlandine/settings.json") << R"({"appearance":"dark"})";
  }
  RunningProgram program(x, other, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  program.call("resize", {{"width", 1280}, {"height", 900}});
  WriterAtWindow w(program, x);
  ASSERT_TRUE(w.wait_for("document.documentElement.getAttribute('data-theme') === 'dark'"));
  ASSERT_EQ(w.make_play("Cue"), "");
  ASSERT_TRUE(open_formats_page(w));
  ASSERT_TRUE(program.call("script-dialogs", {{"answers", json::array({exported.string()})}}).value("ok", false));
  ASSERT_TRUE(w.click_button("Import Format…"));
  ASSERT_TRUE(w.wait_for("document.body.textContent.includes('Imported “Wide Stage”')"));
  const fs::path imported = other / "data/org.kestry.vorlandine/formats/wide-stage.json";
  ASSERT_TRUE(fs::exists(imported));
  EXPECT_EQ(read_text(imported), read_text(exported));
  ASSERT_TRUE(w.wait_for("document.querySelector('[data-format=\"wide-stage\"]')"));
  w.screenshot("formats-page-dark");

  // It opens as the writer's own, with the values made in the first copy, and the play takes it.
  ASSERT_TRUE(w.click_on(row_button("Edit “Wide Stage”")));
  ASSERT_TRUE(w.wait_for("document.querySelector('[data-testid=\"format-designer\"]')"));
  ASSERT_TRUE(w.wait_still("[data-testid=\"format-designer\"] .fd-form"));
  ASSERT_TRUE(w.wait_for("(" + field_of("Left margin") + ")?.value === '2'"));
  ASSERT_TRUE(w.wait_for("document.querySelector('[data-testid=\"designer-status\"]')?.textContent === 'Saved as wide-stage.json.'"));
  w.screenshot("format-designer-dark");
  ASSERT_TRUE(w.click_button("Use for This Play"));
  ASSERT_TRUE(w.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Used for This Play')"));
  EXPECT_TRUE(file_holds(other / "Documents/Plays/Cue/Cue.vorlandine", "wide-stage"));
}

}  // namespace
}  // namespace vorlandine::testing_desktop
