// The writer's main road in the real window: first run to a typed scene with a comment on disk,
// a kill while words are unsaved and the play reopened with them offered back, the script
// changed from outside, a PDF exported, and closing the window with and without unsaved words.
// Real keys and clicks through the X server; a screenshot of every step.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct MainRoad : FreshHome {
  MainRoad() : FreshHome("main-road") {}
  fs::path play = home / "Documents/Plays/Salt Road";
  fs::path script = play / "Salt Road.fountain";
  fs::path app_data = home / "data/org.kestry.vorlandine";

  // A file of the program's app data beneath a folder named `kind` ("recovery", "versions") that holds `words`.
  bool kept_in(const std::string& kind, const std::string& words) const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(app_data, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file() || it->path().string().find("/" + kind + "/") == std::string::npos) continue;
      if (read_text(it->path()).find(words) != std::string::npos) return true;
    }
    return false;
  }
  bool soon_kept_in(const std::string& kind, const std::string& words) const {
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(200)))
      if (kept_in(kind, words)) return true;
    return false;
  }
};

void type_slowly(WriterAtWindow& writer, const std::string& text) { ASSERT_TRUE(writer.type_paced(text)) << "the page never had a key of " << text; }

// Writes beneath these folders fail with "permission denied" until refused again with none.
void refuse_writes(RunningProgram& program, const std::vector<fs::path>& folders) {
  json under = json::array();
  for (const auto& f : folders) under.push_back(f.string());
  ASSERT_TRUE(program.call("refuse-writes", {{"under", under}, {"code", EACCES}}).value("ok", false));
}

std::string pdf_text(const fs::path& pdf) {
  const fs::path out = pdf.string() + ".txt";
  pid_t reader = spawn({"pdftotext", pdf.string(), out.string()}, {});
  return wait_exit(reader, std::chrono::seconds(30)) == 0 ? read_text(out) : std::string();
}

const std::string kEditor = ".paneroot .play-editor";
// The caret stands in an action of the script, as a click on its words puts it.
const std::string kCaretInAction =
    "document.activeElement?.classList.contains('play-editor') && !!getSelection().anchorNode?.parentElement?.closest('.pl-action')";
const std::string kSaved = "document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')";
const std::string kNotSaved = "document.querySelector('.statusbar__save')?.textContent === 'Not saved'";
// The script's elements as the editor holds them, one "element: words" a line.
const std::string kBlocks =
    "return [...document.querySelectorAll('.paneroot .play-editor > [data-pl]')].map((e) => e.dataset.pl + ': ' + e.textContent).join('\\n');";

std::string button_shown(const std::string& text) {
  return "[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === " + json(text).dump() + ")";
}

TEST_F(MainRoad, FirstRunToAnExportedPlayThroughAKillAnOutsideChangeAndAClose) {
  std::string saved_blocks;
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    // The writer gives the window the whole screen: room for the comments beside the page.
    program.call("resize", {{"width", 1280}, {"height", 1000}});
    WriterAtWindow writer(program, x);

    // 1-2. Welcome, Documents › Plays, a blank play named on the keyboard.
    ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('h1, h2')].some((h) => h.textContent === 'Where should your plays live?')"));
    writer.screenshot("main-road-1-welcome");
    ASSERT_TRUE(writer.click("[data-testid=\"door-documents\"]"));
    ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"plays-summary\"]')")) << "no Plays screen";
    ASSERT_TRUE(writer.click_button("New Play"));
    ASSERT_TRUE(writer.wait_for("document.activeElement?.getAttribute('aria-label') === 'Title of the new play'"));
    writer.type("Salt Road");
    writer.screenshot("main-road-2-new-play");
    writer.press(XK_Return);
    ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pl-action')")) << "the play did not open";

    // 3. A scene typed by its elements after the blank play's first act: a heading, cues (the
    // dual one completed from two letters with Tab), a parenthetical, speeches, a transition,
    // then a second act and its heading.
    ASSERT_TRUE(writer.wait_still(".paneroot .play-editor .pl-action"));
    ASSERT_TRUE(writer.click_end_of(".paneroot .play-editor .pl-action"));
    if (!writer.wait_for(kCaretInAction, std::chrono::seconds(15))) {
      writer.screenshot("main-road-3-no-caret");
      FAIL() << "the click gave the editor no caret; the focus is on "
             << program.eval("const a = document.activeElement; return a ? a.tagName + '.' + a.className + ' ' + (a.getAttribute('aria-label') ?? '') : 'nothing';");
    }
    writer.press(XK_End);
    type_slowly(writer, "\nINT. LIGHTHOUSE - NIGHT\nRain on the roof.\nMARA\nIs anyone there?\nTOMAS\n(whispering\nOnly the tide.\n@MA");
    ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('[aria-label=\"Character suggestions\"] [role=option]')].some((o) => o.textContent === 'MARA')"))
        << "no completion for the cue:\n" << program.eval(kBlocks) << "\nthe focus is on "
        << program.eval("const a = document.activeElement; return a ? a.tagName + '.' + a.className + ' ' + (a.getAttribute('aria-label') ?? '') : 'nothing';")
        << "\nthe caret is in " << program.eval("return getSelection().anchorNode?.parentElement?.outerHTML.slice(0, 200) ?? 'nothing';");
    writer.screenshot("main-road-3-completion");
    writer.press(XK_Tab);
    type_slowly(writer, " ^\nThen wait with me.\nCUT TO:\n# ACT TWO\nEXT. THE JETTY - DAWN\nThe boats are gone.");

    // A comment on a word: the word selected with keys, Ctrl+M, its text typed and saved with Ctrl+Enter.
    writer.press(XK_Left);
    writer.chord({XK_Control_L, XK_Shift_L}, XK_Left);
    if (!writer.wait_for("getSelection().toString() === 'gone'")) {
      writer.screenshot("main-road-3-no-word");
      FAIL() << "selected: " << program.eval("return getSelection().toString();") << "\nin the editor:\n" << program.eval(kBlocks);
    }
    writer.chord({XK_Control_L}, XK_m);
    ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('cthread__field')")) << "no field for the comment's words";
    type_slowly(writer, "Too quiet here?");
    writer.chord({XK_Control_L}, XK_Return);
    const bool landed = file_holds(script, "[[Too quiet here?]]");
    writer.screenshot("main-road-3-scene");
    ASSERT_TRUE(landed) << read_text(script) << "\nin the editor:\n" << program.eval(kBlocks);
    ASSERT_TRUE(writer.wait_for(kSaved)) << "the save was not said";

    // 4. On disk: the scene in Fountain, the comment as a note fenced round its word; the play file canonical.
    const std::string text = read_text(script);
    for (const char* want : {"# ACT ONE", "INT. LIGHTHOUSE - NIGHT\n\nRain on the roof.", "MARA\nIs anyone there?",
                             "TOMAS\n(whispering)\nOnly the tide.", "MARA ^\nThen wait with me.", "CUT TO:", "# ACT TWO",
                             "EXT. THE JETTY - DAWN", "The boats are [[{]]gone[[}]][[Too quiet here?]]."})
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    const std::string play_file = read_text(play / "Salt Road.vorlandine");
    auto parsed = nlohmann::ordered_json::parse(play_file, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << play_file;
    // Canonical: the fixed keys first, in their order, one record, a closing line end; the script's scene cards kept.
    std::vector<std::string> keys;
    for (auto& [k, v] : parsed.items()) keys.push_back(k);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3), (std::vector<std::string>{"kind", "schemaVersion", "id"}));
    EXPECT_EQ(play_file.back(), '\n');
    ASSERT_TRUE(parsed["scripts"].is_object() && !parsed["scripts"].empty()) << play_file;
    EXPECT_FALSE(parsed["scripts"].begin().value()["scenes"].empty()) << play_file;
    saved_blocks = program.eval(kBlocks).get<std::string>();

    // 5. The script's folder stops taking writes; words typed now are only in the recovery snapshot when the kill comes.
    refuse_writes(program, {play});
    ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
    ASSERT_TRUE(writer.wait_for(kCaretInAction, std::chrono::seconds(15))) << "no caret in the script";
    writer.press(XK_End);
    type_slowly(writer, "\nMara listens.");
    ASSERT_TRUE(writer.wait_for(kNotSaved)) << "the refused save was not said";
    ASSERT_TRUE(soon_kept_in("recovery", "Mara listens.")) << "no recovery snapshot of the unsaved words";
    writer.screenshot("main-road-5-unsaved");
    ::kill(program.pid(), SIGKILL);
    program.wait_exit_code(std::chrono::seconds(10));
    ASSERT_EQ(read_text(script).find("Mara listens"), std::string::npos) << "the words were saved after all";
  }
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  program.call("resize", {{"width", 1280}, {"height", 1000}});
  WriterAtWindow writer(program, x);
  {
    // The launch walks into the last play where it is built to; else the writer opens it from the Plays screen.
    if (!writer.wait_for("document.querySelector('.paneroot .play-editor .pl-action')", std::chrono::seconds(10))) {
      writer.screenshot("main-road-5-after-restart");
      ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"plays-summary\"]')")) << "neither the play nor the Plays screen";
      ASSERT_TRUE(writer.click("[data-testid=\"plays-summary\"] ~ * [title=\"Salt Road\"], [aria-label^=\"Salt Road\"]") ||
                  writer.click_button("Salt Road"));
    }
    ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pl-action')", std::chrono::seconds(30))) << "the play did not reopen";
    // Read back from disk, the script is the document that was saved (once the editor has taken it up).
    writer.wait_for("document.querySelector('.paneroot .play-editor')?.textContent.includes('Too quiet here?')");
    EXPECT_EQ(program.eval(kBlocks).get<std::string>(), saved_blocks);
    ASSERT_TRUE(writer.wait_for(button_shown("Review…"), std::chrono::seconds(15))) << "no recovery offer";
    EXPECT_TRUE(writer.wait_for("document.querySelector('[aria-label=\"Changes from before Vorlandine closed\"]')?.textContent.includes('Vorlandine closed before these changes were saved.')"));
    writer.screenshot("main-road-5-recovery-offer");
    ASSERT_TRUE(writer.click_button("Review…"));
    ASSERT_TRUE(writer.wait_for(button_shown("Recover These Changes")));
    writer.screenshot("main-road-5-recovery-panel");
    // What Recover would put back is drawn apart from what stays.
    json rows = program.eval(R"JS(
      const bg = (e) => e ? getComputedStyle(e).backgroundColor : null;
      const added = [...document.querySelectorAll('[data-change="added"]')];
      return { added: added.map((e) => e.textContent), addedBg: bg(added[0]), plainBg: bg(document.querySelector('[data-change="unchanged"]')) };
    )JS");
    EXPECT_NE(rows["added"].dump().find("Mara listens."), std::string::npos) << rows;
    EXPECT_NE(rows["addedBg"], rows["plainBg"]) << rows;
    ASSERT_TRUE(writer.click_button("Recover These Changes"));
    EXPECT_TRUE(file_holds(script, "Mara listens.")) << read_text(script);
    ASSERT_TRUE(writer.wait_for(kSaved));
    for (const char* kept : {"Rain on the roof.", "MARA ^\nThen wait with me.", "[[Too quiet here?]]"})
      EXPECT_NE(read_text(script).find(kept), std::string::npos) << kept;
    writer.screenshot("main-road-5-recovered");
  }
  {
    // 6. Another program appends to the clean script: the editor shows it and asks nothing.
    const std::string outside = "The gulls come back.";
    std::ofstream(script, std::ios::app) << "\n" << outside << "\n";
    ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor')?.textContent.includes(" + json(outside).dump() + ")", std::chrono::seconds(10)))
        << "the outside line never showed";
    EXPECT_FALSE(program.eval("return !!document.querySelector('[aria-label=\"Another version of this script\"]');").get<bool>());
    writer.screenshot("main-road-6-outside-clean");

    // While words are unsaved, the next outside change asks which version to keep; keeping this one keeps the other in Versions.
    refuse_writes(program, {play});
    ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
    ASSERT_TRUE(writer.wait_for(kCaretInAction, std::chrono::seconds(15))) << "no caret in the script";
    writer.press(XK_End);
    type_slowly(writer, "\nMara waits.");
    ASSERT_TRUE(writer.wait_for(kNotSaved));
    std::ofstream(script, std::ios::app) << "\nA horn sounds.\n";
    ASSERT_TRUE(writer.wait_for("document.querySelector('[aria-label=\"Another version of this script\"]')", std::chrono::seconds(10))) << "no choice";
    EXPECT_TRUE(program.eval("return document.querySelector('[aria-label=\"Another version of this script\"]').textContent;")
                    .get<std::string>()
                    .starts_with("This script changed somewhere else. Your writing is safe — both versions are kept."));
    writer.screenshot("main-road-6-choice");
    refuse_writes(program, {});
    ASSERT_TRUE(writer.click_button("Keep this one"));
    EXPECT_TRUE(file_holds(script, "Mara waits.")) << read_text(script);
    EXPECT_TRUE(soon_kept_in("versions", "A horn sounds.")) << "the other version was not kept";
    ASSERT_TRUE(writer.wait_for(kSaved));
    EXPECT_FALSE(program.eval("return !!document.querySelector('[aria-label=\"Another version of this script\"]');").get<bool>());
  }
  {
    // 7. Export PDF from its chord, the save dialog answered through the dialog seam; the PDF holds the scene.
    const fs::path pdf = home / "out/Salt Road.pdf";
    fs::create_directories(pdf.parent_path());
    ASSERT_TRUE(program.call("script-dialogs", {{"answers", json::array({pdf.string()})}}).value("ok", false));
    ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
    writer.chord({XK_Control_L}, XK_E);
    ASSERT_TRUE(writer.wait_for(button_shown("Export PDF…"))) << "no export dialog";
    writer.screenshot("main-road-7-export");
    ASSERT_TRUE(writer.click_button("Export PDF…"));
    // The page lays the play out and makes the PDF before the save dialog asks where.
    for (auto end = Clock::now() + std::chrono::seconds(60); !fs::exists(pdf) && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(fs::exists(pdf)) << "the export did not land";
    ASSERT_TRUE(writer.wait_for("!document.querySelector('[role=dialog]')")) << "the export dialog stayed";
    json shown = program.call("dialogs-shown")["shown"];
    ASSERT_EQ(shown.size(), 1u) << shown;
    EXPECT_EQ(shown[0]["title"], "Export PDF");
    EXPECT_EQ(shown[0]["proposedName"], "Salt Road.pdf");
    const std::string words = pdf_text(pdf);
    for (const char* want : {"INT. LIGHTHOUSE - NIGHT", "Is anyone there?", "Only the tide.", "EXT. THE JETTY - DAWN"})
      EXPECT_NE(words.find(want), std::string::npos) << want << "\n" << words;
  }
  {
    // 8. Words that can be neither saved nor kept: closing asks, and Don't Quit keeps the window.
    refuse_writes(program, {play, app_data});
    ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
    ASSERT_TRUE(writer.wait_for(kCaretInAction, std::chrono::seconds(15))) << "no caret in the script";
    writer.press(XK_End);
    type_slowly(writer, " Night falls.");
    ASSERT_TRUE(writer.wait_for(kNotSaved));
    program.call("close");
    ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"quit-hold\"]')")) << "no question";
    EXPECT_EQ(program.eval("return document.querySelector('[data-testid=\"quit-hold\"] h2').textContent;").get<std::string>(),
              "What was typed in \u201cSalt Road\u201d couldn't be saved or kept.");
    EXPECT_EQ(program.eval("return document.activeElement.textContent;").get<std::string>(), "Don't Quit");
    writer.screenshot("main-road-8-question");
    writer.press(XK_Return);
    ASSERT_TRUE(writer.wait_for("!document.querySelector('[data-testid=\"quit-hold\"]')")) << "Don't Quit left the question up";
    EXPECT_FALSE(program.wait_exit_code(std::chrono::seconds(1))) << "Don't Quit quit";

    // Once the folder takes writes again the words land, and closing asks nothing.
    refuse_writes(program, {});
    ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
    ASSERT_TRUE(writer.wait_for(kCaretInAction, std::chrono::seconds(15))) << "no caret in the script";
    writer.press(XK_End);
    type_slowly(writer, " Dark.");
    ASSERT_TRUE(file_holds(script, "Night falls. Dark.")) << read_text(script);
    ASSERT_TRUE(writer.wait_for(kSaved));
    writer.screenshot("main-road-8-saved");
    program.call("close");
    EXPECT_EQ(program.wait_exit_code(std::chrono::seconds(15)), 0) << program.stderr_text();
  }
}

}  // namespace
}  // namespace vorlandine::testing_desktop
