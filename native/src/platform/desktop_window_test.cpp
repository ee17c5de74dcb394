// The real program under a private X server: window, page, channel, fence and quit.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "../../tests/desktop_harness.hpp"
#include "lib/buffer_state.hpp"

namespace vorlandine::testing_desktop {
namespace {

// Colours compare exactly, with no tolerance, and alpha is left out.
struct Pixel {
  int r, g, b;
  bool operator==(const Pixel&) const = default;
};

// Lets a failed EXPECT_EQ print both colours in readable form.
std::ostream& operator<<(std::ostream& o, const Pixel& p) {
  return o << "rgb(" << p.r << "," << p.g << "," << p.b << ")";
}

Pixel pixel_at(const fs::path& png, int x, int y) {
  GError* error = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!pb) throw std::runtime_error(error ? error->message : "unreadable png");
  // Rows may be padded, so the step down is the rowstride, not width times channels. The step
  // across is 3 or 4 bytes, depending on alpha. x and y are not checked and must lie inside the
  // picture.
  const guchar* row = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb);
  const guchar* p = row + x * gdk_pixbuf_get_n_channels(pb);
  Pixel out{p[0], p[1], p[2]};
  g_object_unref(pb);
  return out;
}

// A window that was only just mapped may not be drawn yet: looks again for a short while
// until the centre shows `expected` (a wrong colour stays wrong).
void settled_shot(RunningProgram& p, const fs::path& png, Pixel expected, int x = 550, int y = 380) {
  // Running out of time is not an error here: the function just returns with the last shot on
  // disk, so the caller has to check the colour itself.
  auto end = Clock::now() + std::chrono::seconds(20);
  do {
    if (!p.call("screenshot", {{"path", png.string()}})["ok"].get<bool>()) throw std::runtime_error("no screenshot");
    if (pixel_at(png, x, y) == expected) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < end);
}

// Whether a row of the shot holds anything but the window's bare colour and the page's desk:
// the page has drawn more than its background.
bool row_beyond(const fs::path& png, Pixel bare, Pixel desk, int y) {
  GError* error = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!pb) throw std::runtime_error(error ? error->message : "unreadable png");
  const guchar* row = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb);
  const int n = gdk_pixbuf_get_n_channels(pb);
  bool beyond = false;
  // Stops at the first pixel that is neither colour. Bare and desk may be the same, in which case
  // a single other colour is enough.
  for (int x = 0; x < gdk_pixbuf_get_width(pb) && !beyond; x++) {
    const Pixel at{row[x * n], row[x * n + 1], row[x * n + 2]};
    beyond = !(at == bare) && !(at == desk);
  }
  g_object_unref(pb);
  return beyond;
}

fs::path build_dir() { return fs::path(VORLANDINE_EXE).parent_path().parent_path(); }

// One X server and one home folder per test, so several starts within a test see the same settings
// and state. The program is held by the test body, and therefore ends before the folder is removed
// and the server goes away.
struct DesktopTest : ::testing::Test {
  Xvfb x;
  fs::path home = make_temp_dir("desktop");
  ~DesktopTest() override {
    std::error_code ec;
    // The error_code form cannot throw, which matters inside a destructor.
    fs::remove_all(home, ec);
  }
  // Settings have to be on disk before start(), as the first window colour depends on them.
  void write_settings(const std::string& appearance) {
    fs::create_directories(home / "data/org.kestry.vorlandine");
    std::ofstream(home / "data/org.kestry.vorlandine/settings.json") << json{{"appearance", appearance}}.dump();
  }
  void system_dark(bool dark) { gtk_settings_ini(std::string("gtk-application-prefer-dark-theme=") + (dark ? "1" : "0")); }
  // Each call rewrites the whole file, so only the latest line is in force.
  void gtk_settings_ini(const std::string& line) {
    fs::create_directories(home / "config/gtk-3.0");
    std::ofstream(home / "config/gtk-3.0/settings.ini") << "[Settings]\n" << line << "\n";
  }
  std::unique_ptr<RunningProgram> start(RunningProgram::Options o = {}) {
    auto p = std::make_unique<RunningProgram>(x, home, std::move(o));
    // Throwing ends the test at once with the program's own stderr, instead of a string of
    // failures on a program that cannot be driven.
    if (!p->connect()) throw std::runtime_error("the program never reached its driver: " + p->stderr_text());
    return p;
  }
};

TEST_F(DesktopTest, PaintsTheDeskColourFromAppearanceAndSystemTheme) {
  struct Case {
    const char* appearance;
    bool system_dark;
    Pixel expected;
  };
  const Pixel dark{0x19, 0x17, 0x14}, light{0xDC, 0xD2, 0xC0};
  // "dark" and "light" are set against the opposite system theme to show that they win over it,
  // while "system" follows it either way. "Dark" with a capital is not taken for "dark": on a
  // light system it paints light.
  for (const Case& c : {Case{"dark", false, dark}, Case{"light", true, light}, Case{"system", true, dark},
                        Case{"system", false, light}, Case{"Dark", false, light}}) {
    // Names the screenshots, and further down picks the one case whose shot is kept.
    const std::string label = std::string(c.appearance) + (c.system_dark ? "-on-dark" : "-on-light");
    SCOPED_TRACE(label);
    write_settings(c.appearance);
    system_dark(c.system_dark);
    RunningProgram::Options o;
    // The page is held back until "release-page", so the first shots can only show what the host
    // itself painted.
    o.env = {{"VORLANDINE_TEST_HOLD_PAGE", "1"}};
    auto p = start(o);
    // The bare window, before the page is served: the host's own background.
    const fs::path bare = home / (label + "-bare.png");
    settled_shot(*p, bare, c.expected);
    // settled_shot returns quietly when the colour never came, so the check is made again here.
    // The corner shows that the colour reaches beyond the centre.
    EXPECT_EQ(pixel_at(bare, 550, 380), c.expected);
    EXPECT_EQ(pixel_at(bare, 5, 5), c.expected);

    p->call("release-page");
    ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
    // The booted page: Welcome, on a first launch.
    p->eval(R"JS(
      for (let i = 0; i < 200 && !document.querySelector('[data-testid="door-documents"]'); i++)
        await new Promise((r) => setTimeout(r, 50));
    )JS");
    // The page starts from its own settings mirror, empty on a first launch, and follows
    // settings.json once the launch has read it: the same colour as the host's.
    const Pixel page_colour = c.expected;
    const fs::path shot = home / (label + ".png");
    // The screen is in the page well before the web view has drawn it: the first shot of a
    // plain desk would pass for a page, so wait until the card across the middle is drawn.
    auto end = Clock::now() + std::chrono::seconds(60);
    // Both conditions are needed: the desk at the left has the right colour, and something else is
    // drawn along the same row. The time limit is looked at between shots only, and one
    // settled_shot can itself take 20 seconds while the colour is wrong.
    do settled_shot(*p, shot, page_colour, 60, 380);
    while (!(pixel_at(shot, 60, 380) == page_colour && row_beyond(shot, c.expected, page_colour, 380)) && Clock::now() < end);
    EXPECT_TRUE(row_beyond(shot, c.expected, page_colour, 380)) << "the Welcome screen was never drawn";
    // Beside the Welcome card, where the desk shows.
    EXPECT_EQ(pixel_at(shot, 60, 380), page_colour);
    if (label == "system-on-dark") {
      fs::create_directories(build_dir() / "screenshots");
      fs::copy_file(shot, build_dir() / "screenshots" / "booted.png", fs::copy_options::overwrite_existing);
    }
  }
}

TEST_F(DesktopTest, ServesTheEmbeddedPageUnderItsPolicy) {
  auto p = start();
  ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
  // The violation listener is in place before the inline script is added, or the event could be
  // missed. Its timer answers 'none' after two seconds, so a policy that lets the script run fails
  // the test instead of hanging it.
  json r = p->eval(R"JS(
    const page = await fetch('/');
    const deep = await fetch('/no/such/path');
    const script = document.querySelector('script[type=module]').getAttribute('src');
    const js = await fetch(script);
    const violation = new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
      setTimeout(() => resolve('none'), 2000);
    });
    const inline = document.createElement('script');
    inline.textContent = 'window.__inlineRan = true;';
    document.head.append(inline);
    return {
      location: location.href,
      type: page.headers.get('content-type'),
      csp: page.headers.get('content-security-policy'),
      sameAsIndex: (await deep.text()) === (await page.text()),
      jsType: js.headers.get('content-type'),
      jsCsp: js.headers.get('content-security-policy'),
      violated: await violation,
      inlineRan: window.__inlineRan === true,
    };
  )JS");
  EXPECT_EQ(r["location"], "vorlandine://localhost/index.html");
  EXPECT_EQ(r["type"], "text/html");
  const std::string csp = r["csp"];
  // Inline scripts are admitted by hash only; styles, on the next line, may be inline.
  EXPECT_NE(csp.find("script-src 'self' 'sha256-"), std::string::npos) << csp;
  EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << csp;
  // A path that does not exist is answered with the index page.
  EXPECT_TRUE(r["sameAsIndex"].get<bool>());
  EXPECT_EQ(r["jsType"], "text/javascript");
  // The policy travels with the page, not with the script it loads.
  EXPECT_TRUE(r["jsCsp"].is_null());
  // An engine may name the narrower script-src-elem, so only the start is compared.
  EXPECT_TRUE(r["violated"].get<std::string>().starts_with("script-src")) << r["violated"];
  EXPECT_FALSE(r["inlineRan"].get<bool>());
}

TEST_F(DesktopTest, BridgeCallsAnswerAndRefuseAsTheHostSays) {
  auto p = start();
  ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
  // The page's boot asked for the capability record through the real channel.
  auto is_call = [](const char* name) {
    // The defaults let notes without an event or a name pass through as no match. The lambda keeps
    // only the pointer, which is fine for the literals used here.
    return [name](const json& m) { return m.value("event", "") == "call" && m.value("name", "") == name; };
  };
  EXPECT_TRUE(p->wait_note(is_call("capabilities"), std::chrono::seconds(1)));
  EXPECT_TRUE(p->wait_note(is_call("page_painted"), std::chrono::seconds(1)));
  // attempt() turns a rejected call into a value, so one refusal does not end the script and each
  // answer can be checked by itself.
  json r = p->eval(R"JS(
    const b = window.__VORLANDINE_NATIVE__;
    const out = {};
    const attempt = async (name, args) => {
      try { return { ok: await b.invoke(name, args) }; } catch (e) { return { error: e }; }
    };
    out.accent = await attempt('system_accent', {});
    out.capabilities = await attempt('capabilities', {});
    out.unknown = await attempt('no_such_cmd', {});
    out.close = await attempt('plugin:window|close', {});
    out.drag = await attempt('plugin:window|start_dragging', {});
    out.badArgs = await attempt('quit_heard', { id: 'x' });
    out.noVault = await attempt('vault_read', { rel: 'Act One.fountain' });
    out.frozen = Object.isFrozen(b);
    return out;
  )JS");
  EXPECT_TRUE(r["accent"].contains("ok"));  // no portal here: null
  EXPECT_TRUE(r["capabilities"]["ok"].is_object()) << r["capabilities"];
  EXPECT_EQ(r["unknown"]["error"], "Command no_such_cmd not found");
  // Two different refusals: a name the host does not know is "not found", while closing the window
  // is known but not allowed. Dragging, from the same family, is allowed.
  EXPECT_EQ(r["close"]["error"], "Command plugin:window|close not allowed by ACL");
  EXPECT_TRUE(r["drag"].contains("ok"));
  EXPECT_NE(r["badArgs"]["error"].get<std::string>().find("invalid args `id` for command `quit_heard`"),
            std::string::npos);
  // The folder and vault commands are in the running program's table.
  EXPECT_EQ(r["noVault"]["error"], "no vault is open");
  EXPECT_TRUE(r["frozen"].get<bool>());

  // 900 by 600 is above the smallest window and is taken as asked; 400 by 300 is below it and ends
  // at 820 by 560.
  json roomy = p->call("resize", {{"width", 900}, {"height", 600}});
  EXPECT_EQ(roomy["width"], 900);
  EXPECT_EQ(roomy["height"], 600);
  json small = p->call("resize", {{"width", 400}, {"height", 300}});
  EXPECT_EQ(small["width"], 820);
  EXPECT_EQ(small["height"], 560);
}

TEST_F(DesktopTest, SteadyCaretIsGtksOwnCursorBlinkSetting) {
  // The setting is written before each start, so each value gets a program of its own.
  for (bool blink : {true, false}) {
    gtk_settings_ini(std::string("gtk-cursor-blink=") + (blink ? "true" : "false"));
    auto p = start();
    ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
    json r = p->eval(R"JS(return await window.__VORLANDINE_NATIVE__.invoke('steady_caret', {});)JS");
    // The command answers the opposite of the setting: blinking on means a steady caret is false.
    EXPECT_EQ(r, !blink) << "gtk-cursor-blink=" << blink;
  }
}

TEST_F(DesktopTest, AFifoALinkOrADeepFileAsSettingsIsSetAsideAndTheWindowAppears) {
  const fs::path folder = home / "data/org.kestry.vorlandine";
  const fs::path settings = folder / "settings.json";
  const fs::path outside = home / "outside.json";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  // Each kind could hurt a plain read in its own way: opening a fifo for reading waits for a
  // writer, a link leads to another file, and 100,000 nested brackets can exhaust the stack of a
  // recursive parser.
  const std::vector<Case> cases = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }},
      {"link", [&] { fs::create_symlink(outside, settings); }},
      {"deep", [&] { std::ofstream(settings) << "{\"a\":" << std::string(100'000, '[') << std::string(100'000, ']') << "}"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Also clears the file set aside by the round before, so that finding one below proves this
    // round made it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The accent differs from the default: if the link were followed, "iris" would show up in the
    // settings read at the end.
    std::ofstream(outside) << R"({"accent":"iris"})";
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    c.make();
    auto p = start();
    ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
    // symlink_status looks at the link itself; a plain exists() would follow it and answer for the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(settings))) << "set aside";
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "settings.json.unreadable")));
    // What a link pointed at is neither read, changed nor narrowed.
    EXPECT_EQ(fs::status(outside).permissions() & fs::perms::others_read, fs::perms::others_read);
    json r = p->eval("return await window.__VORLANDINE_NATIVE__.invoke('get_settings', {});");
    EXPECT_EQ(r["accent"], "gilt") << r;  // the defaults
  }
}

TEST_F(DesktopTest, HostileMessagesThroughTheRealChannelAreAnsweredOnce) {
  auto p = start();
  ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
  // Posts raw text past the bridge's invoke, because a JavaScript object cannot hold the same key
  // twice. The last call is an ordinary one and shows that the channel still works.
  json r = p->eval(R"JS(
    const post = (m) => window.webkit.messageHandlers.vorlandine.postMessage(m).then((a) => JSON.parse(a));
    const deep = '['.repeat(70000) + ']'.repeat(70000);
    const out = {};
    out.deep = await post(deep);
    out.deepArgs = await post('{"command":"get_settings","args":' + '{"a":'.repeat(100000) + '1' + '}'.repeat(100000) + '}');
    out.twoCommands = await post('{"command":"update_settings","command":"get_settings","args":{}}');
    out.twoAccents = await post('{"command":"update_settings","args":{"patch":{"accent":"gilt","accent":"iris"}}}');
    out.longName = await post(JSON.stringify({ command: 'x'.repeat(1000000) }));
    out.after = await post('{"command":"get_settings","args":{}}');
    return out;
  )JS");
  // 70,000 levels against a limit of 128, refused with an answer, not a crash.
  EXPECT_EQ(r["deep"]["error"], "the call could not be read: nested deeper than 128 levels") << r["deep"];
  EXPECT_EQ(r["deepArgs"]["error"], "the call could not be read: nested deeper than 128 levels");
  EXPECT_EQ(r["twoCommands"]["error"], "the call could not be read: duplicate key `command`");
  // The error also says where the doubled key sits inside the arguments.
  EXPECT_EQ(r["twoAccents"]["error"], "the call could not be read: duplicate key `accent` at /args/patch/accent");
  // The name is a million characters long, so the error must not repeat it whole.
  EXPECT_LT(r["longName"]["error"].get<std::string>().size(), 200u);
  EXPECT_EQ(r["after"]["value"]["accent"], "gilt") << r["after"];  // neither accent stored
}

TEST_F(DesktopTest, FenceLetsNoRequestReachAnotherOrigin) {
  // Listens on this machine and counts connections, which makes it the judge of whether a request
  // got out, whatever the page believes.
  LoopbackListener listener;
  auto p = start();
  ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
  const std::string u = "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
  // settle() gives each attempt three seconds. A constructor that throws is reported as 'threw',
  // and silence becomes 'no answer', which the check below does not accept as a refusal.
  json r = p->eval("const u = '" + u + "';" + R"JS(
    const settle = (f) => Promise.race([
      new Promise((resolve) => { try { f(resolve); } catch (e) { resolve('threw ' + e.name); } }),
      new Promise((resolve) => setTimeout(() => resolve('no answer'), 3000)),
    ]);
    const out = {};
    out.fetch = await settle((r) => fetch(u + 'f').then((x) => r('status ' + x.status), () => r('refused')));
    out.xhr = await settle((r) => {
      const x = new XMLHttpRequest(); x.open('GET', u + 'x');
      x.onload = () => r('status ' + x.status); x.onerror = () => r('refused'); x.send();
    });
    out.image = await settle((r) => { const i = new Image(); i.onload = () => r('loaded'); i.onerror = () => r('refused'); i.src = u + 'i.png'; });
    out.script = await settle((r) => {
      const s = document.createElement('script'); s.onload = () => r('loaded'); s.onerror = () => r('refused');
      s.src = u + 's.js'; document.head.append(s);
    });
    out.websocket = await settle((r) => { const w = new WebSocket(u.replace('http', 'ws') + 'w'); w.onopen = () => r('open'); w.onerror = () => r('refused'); });
    out.eventsource = await settle((r) => { const e = new EventSource(u + 'e'); e.onopen = () => r('open'); e.onerror = () => { e.close(); r('refused'); }; });
    out.worker = await settle((r) => { const w = new Worker(u + 'w.js'); w.onerror = () => r('refused'); w.onmessage = () => r('ran'); });
    out.form = await settle((r) => {
      const f = document.createElement('form'); f.action = u + 'form'; f.method = 'post';
      document.body.append(f); f.submit(); setTimeout(() => r('submitted'), 1000);
    });
    out.beacon = navigator.sendBeacon(u + 'b', 'x') ? 'queued' : 'refused';
    out.dataImage = await settle((r) => { const i = new Image(); i.onload = () => r('loaded'); i.onerror = () => r('refused');
      i.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw=='; });
    out.window = window.open(u + 'popup') === null ? 'refused' : 'opened';
    location.href = u + 'navigation';
    await new Promise((r) => setTimeout(r, 1500));
    out.location = location.href;
    return out;
  )JS");
  // The form and the beacon are missing from this list because their results only say that the
  // page tried; for them the connection count decides.
  for (const char* kind : {"fetch", "xhr", "image", "script", "websocket", "eventsource", "worker"}) {
    const std::string v = r[kind].get<std::string>();
    EXPECT_TRUE(v == "refused" || v == "status 403" || v.starts_with("threw")) << kind << ": " << v;
  }
  // Shows that images do load in this page, so the refused one was stopped for its address.
  EXPECT_EQ(r["dataImage"], "loaded");
  EXPECT_EQ(r["window"], "refused");
  // The attempt to navigate away has left the page where it was.
  EXPECT_EQ(r["location"], "vorlandine://localhost/index.html");
  // Gives a late connection time to arrive before the count is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(listener.connections(), 0) << listener.seen();
}

TEST_F(DesktopTest, MissingFenceEndsTheProgramWithCodeOne) {
  // A copy of the program without its fence module beside it.
  fs::path lonely = home / "bin" / "vorlandine";
  fs::create_directories(lonely.parent_path());
  fs::copy_file(VORLANDINE_EXE, lonely);
  RunningProgram::Options o;
  o.exe = lonely.string();
  // This start is expected to end by itself, so it is built directly; start() would throw when no
  // driver connection comes.
  o.driven = false;
  RunningProgram p(x, home, o);
  EXPECT_EQ(p.wait_exit_code(std::chrono::seconds(60)), 1);
  EXPECT_TRUE(p.stderr_text().starts_with("Vorlandine could not start safely: the page's network fence: "))
      << p.stderr_text();
}

// The names in the environment of every process the program started (its web view's).
std::vector<std::set<std::string>> child_environments(pid_t parent) {
  std::vector<std::set<std::string>> out;
  for (auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename();
    // Only the numeric entries of /proc are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a ")", so the search is
    // for the last one. From "42 (a) b) S 7" the rest is "S 7", which gives parent 7. A process
    // that ended meanwhile leaves an empty line and is skipped.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    // Direct children only; their own children are not followed.
    if (ppid != parent) continue;
    std::ifstream in(e.path() / "environ", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::set<std::string> names;
    std::stringstream s(all);
    // Entries end in a zero byte, and only the part before the first "=" is kept.
    for (std::string entry; std::getline(s, entry, '\0');) names.insert(entry.substr(0, entry.find('=')));
    out.push_back(names);
  }
  return out;
}

TEST_F(DesktopTest, OutsideWebViewSettingsNeverReachTheWebView) {
  RunningProgram::Options o;
  // The first two carry the WEBVIEW2_ prefix, in either case, and must go. The next two only
  // resemble it, one lacking the underscore and one starting with X, and must stay.
  o.env = {{"webview2_x", "1"}, {"WEBVIEW2_", "1"}, {"WEBVIEW2X", "1"}, {"XWEBVIEW2_", "1"},
           {"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222"}, {"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223"}};
  auto p = start(o);
  ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
  auto children = child_environments(p->pid());
  // With no children the loop below would pass without checking anything.
  ASSERT_FALSE(children.empty());
  for (const auto& names : children) {
    for (const char* gone : {"webview2_x", "WEBVIEW2_", "WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"})
      EXPECT_FALSE(names.count(gone)) << gone;
    for (const char* kept : {"WEBVIEW2X", "XWEBVIEW2_"}) EXPECT_TRUE(names.count(kept)) << kept;
  }
}

TEST_F(DesktopTest, SecondStartHandsItsPathsToTheFirst) {
  auto first = start();
  ASSERT_TRUE(first->wait_painted()) << first->stderr_text();
  // Counts only events whose payload is null, the form in which the running program announces a
  // hand-over.
  first->eval(R"JS(
    window.__opened = 0;
    await window.__VORLANDINE_NATIVE__.listen('app://opened', (p) => { if (p === null) window.__opened++; });
  )JS");
  // One start with files and one without: each must end with 0 and produce one event in the first
  // program.
  for (const auto& args : {std::vector<std::string>{"/plays/a.fountain", "relative.txt", "/plays/b.fountain"},
                           std::vector<std::string>{}}) {
    RunningProgram::Options o;
    o.args = args;
    o.driven = false;
    RunningProgram second(x, home, o);
    EXPECT_EQ(second.wait_exit_code(std::chrono::seconds(30)), 0) << second.stderr_text();
    ASSERT_TRUE(first->wait_event("app://opened", std::chrono::seconds(10)));
  }
  // The short wait lets a stray extra event arrive, which would make the count 3.
  EXPECT_EQ(first->eval("await new Promise((r) => setTimeout(r, 200)); return window.__opened;"), 2);
}

TEST_F(DesktopTest, ClosingTheWindowRunsTheQuitProtocol) {
  auto p = start();
  ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
  // The hold keeps the page from answering by itself, so the request stays open until this test
  // replies.
  p->eval(R"JS(
    window.__quits = [];
    await window.__VORLANDINE_NATIVE__.listen('app://quit-requested', (q) => window.__quits.push(q));
    // The page's own answer waits on words that never settle; this test answers in its place.
    for (let i = 0; i < 200 && !window.__VORLANDINE_WORDS_IN_HAND__; i++) await new Promise((r) => setTimeout(r, 50));
    window.__VORLANDINE_WORDS_IN_HAND__.hold({ name: 'Act One', settle: () => new Promise(() => {}) });
  )JS");

  p->call("close");
  ASSERT_TRUE(p->wait_event("app://quit-requested"));
  // Requests are numbered from 1, and the page gets the number it has to answer with.
  EXPECT_EQ(p->eval("return window.__quits;"), json::parse(R"([{"id":1}])"));
  // The page calls it off; the next close is a new request.
  p->eval("await window.__VORLANDINE_NATIVE__.invoke('quit_heard', {id: 1});"
          "await window.__VORLANDINE_NATIVE__.invoke('quit_settled', {id: 1, go: false});");
  p->call("close");
  ASSERT_TRUE(p->wait_event("app://quit-requested"));
  EXPECT_EQ(p->eval("return window.__quits;"), json::parse(R"([{"id":1},{"id":2}])"));
  // A session end while the request is out is held.
  json held = p->call("session-end");
  // Request 2 is still unanswered at this point, so the end of the session is refused too.
  EXPECT_FALSE(held["allowed"].get<bool>());
  EXPECT_TRUE(held["blocked"].get<bool>());

  // Sent without waiting for a reply, as the program is expected to exit on this answer.
  p->send("eval", {{"script", "await window.__VORLANDINE_NATIVE__.invoke('quit_heard', {id: 2});"
                                "await window.__VORLANDINE_NATIVE__.invoke('quit_settled', {id: 2, go: true});"}});
  EXPECT_EQ(p->wait_exit_code(), 0);
}

TEST_F(DesktopTest, UnansweredQuitLeavesOnlyWhenThisProcessSaidClean) {
  auto p = start();
  ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
  const auto state = home / "data/org.kestry.vorlandine/buffer-state.json";
  ASSERT_TRUE(fs::exists(state));
  // The program records its own process id at startup, which is what ties a clean state to the
  // process that wrote it.
  EXPECT_EQ(json::parse(std::ifstream(state))["pid"], p->pid());

  // A clean state written by another process hides nothing only for that process.
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  // This runs in the test's process, so XDG_DATA_HOME was just pointed at the program's data
  // folder. The process id one higher makes the clean state another process's word.
  ASSERT_FALSE(write_buffer_state(false, std::uint32_t(p->pid()) + 1, std::chrono::system_clock::now()));
  p->call("close");
  ASSERT_TRUE(p->wait_event("app://quit-requested"));
  // Only the watchdog decides while the page does not answer; a page that settles ends it its own way.
  auto heard = p->wait_note(
      [](const json& m) { return m.value("event", "") == "call" && m.value("name", "") == "quit_heard"; },
      std::chrono::seconds(4));
  // Once the page has been heard, it may settle the quit and end the program properly, so staying
  // alive can be demanded only when it kept silent.
  if (!heard) {
    EXPECT_FALSE(p->wait_exit_code(std::chrono::milliseconds(100))) << "left without asking";
  }
  // SIGKILL leaves the program no chance to write anything more; the wait then collects it before
  // the next start.
  kill(p->pid(), SIGKILL);
  p->wait_exit_code();

  // Written clean by the program itself: an unanswered request leaves by itself, with 0.
  // The session's end without a session manager (SIGTERM) takes the same road.
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "close");
    auto q = start();
    ASSERT_TRUE(q->wait_painted()) << q->stderr_text();
    if (by_signal) kill(q->pid(), SIGTERM);
    else q->call("close");
    EXPECT_TRUE(q->wait_event("app://quit-requested"));
    EXPECT_EQ(q->wait_exit_code(std::chrono::seconds(30)), 0);
  }
  // Later tests in this process must not inherit the folder.
  unsetenv("XDG_DATA_HOME");
}

// The page answers a quit with what it holds: words it can keep nowhere hold the quit and ask.
TEST_F(DesktopTest, ClosingAsksOnlyWhileThePageHoldsUnsavedWords) {
  auto p = start();
  ASSERT_TRUE(p->wait_painted()) << p->stderr_text();
  // Matches a call by name and by the arguments given; further arguments in the note are ignored.
  auto called = [&](const std::string& name, const json& args) {
    return p->wait_note(
        [&](const json& m) {
          if (m.value("event", "") != "call" || m.value("name", "") != name) return false;
          for (auto& [k, v] : args.items())
            if (!m["args"].contains(k) || m["args"][k] != v) return false;
          return true;
        },
        std::chrono::seconds(10));
  };
  // The hook is set once the shell's effects have run, which may follow the first paint.
  p->eval(R"JS(
    for (let i = 0; i < 200 && !window.__VORLANDINE_WORDS_IN_HAND__; i++) await new Promise((r) => setTimeout(r, 50));
    window.__release = window.__VORLANDINE_WORDS_IN_HAND__.hold({ name: 'Act One', settle: async () => false });
  )JS");
  // The held words must have been reported before the close, or the quit would have nothing to
  // wait for.
  ASSERT_TRUE(called("set_buffer_state", {{"dirty", true}}));
  const auto state = home / "data/org.kestry.vorlandine/buffer-state.json";
  // The call is seen as it arrives; its file follows.
  auto dirty_on_disk = [&] { return json::parse(std::ifstream(state), nullptr, false).value("dirty", false); };
  // Polls for up to five seconds; the check after the loop decides.
  for (auto end = Clock::now() + std::chrono::seconds(5); !dirty_on_disk() && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(dirty_on_disk());

  p->call("close");
  ASSERT_TRUE(p->wait_event("app://quit-requested"));
  // The page refuses the first quit itself, which leads to the question looked for next.
  ASSERT_TRUE(called("quit_settled", {{"id", 1}, {"go", false}}));
  // Returns null if the question never appears, so the test fails with a clear message. The second
  // value is the focused button, which has to be the harmless one.
  json alert = p->eval(R"JS(
    for (let i = 0; i < 50 && !document.querySelector('[data-testid="quit-hold"]'); i++)
      await new Promise((r) => setTimeout(r, 50));
    const a = document.querySelector('[data-testid="quit-hold"]');
    return a ? [a.querySelector('h2').textContent, document.activeElement.textContent] : null;
  )JS");
  ASSERT_TRUE(alert.is_array()) << "no question";
  EXPECT_EQ(alert[0], "What was typed in \u201cAct One\u201d couldn't be saved or kept.");
  EXPECT_EQ(alert[1], "Don't Quit");
  fs::create_directories(build_dir() / "screenshots");
  // Two animation frames let the question be drawn before the picture is taken.
  p->eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  p->call("screenshot", {{"path", (build_dir() / "screenshots" / "quit-question.png").string()}});
  EXPECT_FALSE(p->wait_exit_code(std::chrono::milliseconds(500))) << "left without asking";

  // Don't Quit, and the words reach the disk: the next close quits at once.
  p->eval(R"JS(
    [...document.querySelectorAll('[data-testid="quit-hold"] button')].find((b) => b.textContent === "Don't Quit").click();
    window.__release();
  )JS");
  // Waits until the release has been reported, otherwise the second close could still find unsaved
  // words.
  ASSERT_TRUE(called("set_buffer_state", {{"dirty", false}}));
  const auto asked = Clock::now();
  p->call("close");
  ASSERT_TRUE(called("quit_settled", {{"id", 2}, {"go", true}}));
  EXPECT_EQ(p->wait_exit_code(std::chrono::seconds(10)), 0);
  // Leaving within two seconds tells the page's own answer apart from the watchdog's.
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2)) << "waited for the watchdog instead of the page";
}

}  // namespace
}  // namespace vorlandine::testing_desktop
