// The fence alone, without the page's policy: a bare page in the program's web view tries
// every kind of request to a loopback listener that counts connections.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "../../tests/desktop_harness.hpp"
#include "../../tests/page_in_window.hpp"
#include "../../tests/x_typist.hpp"
#include "base/app_config.hpp"
#include "platform/webview.hpp"

namespace vorlandine::testing_desktop {
namespace {

// The page's scripts report how each request ended, but the final proof is the count of
// connections at two loopback listeners: one at the address asked for, one in the proxy's place.
TEST(Fence, TurnsAwayEveryRequestOutsideThePage) {
  Xvfb x;
  fs::path home = make_temp_dir("fence");
  // GTK reads the display when it initialises, so it has to be set before.
  setenv("DISPLAY", x.display().c_str(), 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  const std::string html = "<!doctype html><p>probe</p>";
  // The view's data goes into the temporary folder, which is removed at the end.
  platform::WebViewSetup setup = view_setup_in(home);
  // No policy: the fence must hold on its own.
  setup.serve_page = [&html](std::string_view path) {
    // One page exists; any other path is answered 404 by the page's own origin.
    if (path != "/index.html") return platform::PageResponse{404, "text/plain", "", std::nullopt};
    return platform::PageResponse{200, "text/html", html, std::nullopt};
  };
  setup.channel.handler_name = "probe";
  // Takes the place of the dead proxy. A request sent by way of the proxy would not reach the
  // listener below, so its connections are counted here.
  LoopbackListener proxy;
  setup.dead_proxy = "http://127.0.0.1:" + std::to_string(proxy.port());
  PageInWindow page(setup);
  ASSERT_TRUE(page);
  auto run = [&](const std::string& body) { return page.run(body); };
  // Until the page is there, scripts run in the empty document.
  for (int i = 0; i < 200 && run("return document.body ? document.body.textContent : '';") != "probe"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  LoopbackListener listener;
  // The port is known only once the listener exists, so the address is put into the script as
  // text.
  const std::string u = "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
  // Each attempt runs in settle, which turns a thrown exception into a text and gives up after 3
  // seconds. A kind that stays silent thus yields "no answer" and fails below instead of stalling
  // the run.
  json r = run("const u = '" + u + "';" + R"JS(
    const settle = (f) => Promise.race([
      new Promise((resolve) => { try { f(resolve); } catch (e) { resolve('threw ' + e.name); } }),
      new Promise((resolve) => setTimeout(() => resolve('no answer'), 3000)),
    ]);
    const element = (tag, attrs) => settle((r) => {
      const e = document.createElement(tag);
      Object.assign(e, attrs);
      e.onload = () => r('loaded'); e.onerror = () => r('refused');
      document.body.append(e);
    });
    const out = {};
    out.fetch = await settle((r) => fetch(u + 'f').then((x) => r('status ' + x.status), () => r('refused')));
    out.sameHostHttps = await settle((r) => fetch('https://localhost/').then((x) => r('status ' + x.status), () => r('refused')));
    out.xhr = await settle((r) => {
      const x = new XMLHttpRequest(); x.open('GET', u + 'x');
      x.onload = () => r('status ' + x.status); x.onerror = () => r('refused'); x.send();
    });
    out.image = await element('img', { src: u + 'i.png' });
    out.script = await element('script', { src: u + 's.js' });
    out.stylesheet = await element('link', { rel: 'stylesheet', href: u + 'c.css' });
    out.iframe = await settle((r) => {
      const f = document.createElement('iframe'); f.src = u + 'frame';
      f.onload = () => r(f.contentDocument ? 'blank' : 'loaded'); document.body.append(f);
    });
    out.websocket = await settle((r) => { const w = new WebSocket(u.replace('http', 'ws') + 'w'); w.onopen = () => r('open'); w.onerror = () => r('refused'); });
    out.eventsource = await settle((r) => { const e = new EventSource(u + 'e'); e.onopen = () => r('open'); e.onerror = () => { e.close(); r('refused'); }; });
    out.worker = await settle((r) => {
      const code = "fetch('" + u + "wk').then((x) => postMessage('status ' + x.status), () => postMessage('refused'))";
      const w = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
      w.onmessage = (m) => r(m.data); w.onerror = () => r('refused');
    });
    out.beacon = navigator.sendBeacon(u + 'b', 'x') ? 'queued' : 'refused';
    out.form = await settle((r) => {
      const f = document.createElement('form'); f.action = u + 'form'; f.method = 'post'; f.target = '_self';
      document.body.append(f); f.submit(); setTimeout(() => r('submitted'), 1000);
    });
    out.location = location.href;
    return out;
  )JS");
  // A script that broke off midway would leave outcomes missing, so this comes before they are
  // read.
  EXPECT_TRUE(page.failed().empty()) << page.failed();
  RecordProperty("outcomes", r.dump());
  // The iframe, the beacon and the form are left out, since their outcomes ("blank" or "loaded",
  // "queued", "submitted") do not show whether a request went out. The connection counts judge
  // them.
  for (const char* kind : {"fetch", "sameHostHttps", "xhr", "image", "script", "stylesheet", "websocket",
                           "eventsource", "worker"}) {
    const std::string v = r[kind].get<std::string>();
    // Both are refusals: an error raised in the page, or the fence's own 403 answer.
    EXPECT_TRUE(v == "refused" || v == "status 403") << kind << ": " << v;
  }
  // The form was submitted into the page's own frame, so an unchanged address shows that it did
  // not navigate away.
  EXPECT_EQ(r["location"], "vorlandine://localhost/index.html");
  // Waits inside the page for 1.5 seconds, so that a navigation has time to take effect before the
  // address is read.
  run("location.href = '" + u + "navigation'; await new Promise((r) => setTimeout(r, 1500)); return 1;");
  EXPECT_EQ(run("return location.href;"), "vorlandine://localhost/index.html");
  // Gives late connections, such as the queued beacon's, time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Following a link, asking for a download: with a script's click, a detached anchor, a
  // synthetic event and the real pointer.
  json links = run("const u = '" + u + "';" + R"JS(
    const anchor = (attrs) => { const a = document.createElement('a'); Object.assign(a, attrs); a.textContent = 'link'; return a; };
    const placed = (attrs) => { const a = anchor(attrs); a.id = 'target'; document.body.append(a); return a; };
    placed({ href: u + 'click' }).click();
    document.getElementById('target').remove();
    placed({ href: u + 'download', download: 'x.pdf' }).click();
    document.getElementById('target').remove();
    anchor({ href: u + 'detached' }).click();
    anchor({ href: u + 'detached-download', download: '' }).click();
    anchor({ href: u + 'event' }).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    const area = document.createElement('area'); area.href = u + 'area'; area.click();
    await new Promise((r) => setTimeout(r, 1500));
    const a = placed({ href: u + 'pointer' });
    a.style = 'position:fixed;left:0;top:0;width:200px;height:200px;display:block;font-size:100px';
    a.addEventListener('click', () => { window.pointerClicked = true; });
    return location.href;
  )JS");
  // Read after the script's own 1.5 second wait, so the clicks made by script have had their
  // chance to navigate.
  EXPECT_EQ(links, "vorlandine://localhost/index.html");
  // Puts the window at the screen's corner, so that the point 50, 50 clicked below falls on the
  // link, which covers 200 by 200 pixels from the page's corner.
  gtk_window_move(GTK_WINDOW(page.window()), 0, 0);
  XTypist pointer(x.display());
  // The window may not take clicks at once, so up to 100 are tried, with a tenth of a second
  // between them.
  for (int i = 0; i < 100 && run("return !!window.pointerClicked;") != true; ++i) {
    pointer.click(50, 50);
    run("await new Promise((r) => setTimeout(r, 100)); return 1;");
  }
  // Shows that a real click did reach the link. Without it, a count of zero connections would say
  // nothing about the pointer.
  EXPECT_EQ(run("await new Promise((r) => setTimeout(r, 1500)); return !!window.pointerClicked;"), true);
  EXPECT_EQ(run("return location.href;"), "vorlandine://localhost/index.html");
  // The listener counts connections, so an attempt fails the test even if the page was told it was
  // refused.
  EXPECT_EQ(listener.connections(), 0) << listener.seen() << r.dump();
  EXPECT_EQ(proxy.connections(), 0) << proxy.seen();
  std::error_code ec;
  // The error code form does not throw, so a failed removal does not fail the test.
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace vorlandine::testing_desktop
