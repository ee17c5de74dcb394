// Settings › Updates in the real window: the loopback test build (the program with the test's
// update site linked in) checks on the writer's word, downloads and verifies an archive signed
// at test time, says it is ready once, and on Restart to Update lands the writer's unsaved words
// before the install is asked for, under the install sheet. The archive is one the install
// refuses, so the program stays: it says why, goes back to ready, and the window takes words again.
#include <gtest/gtest.h>

#include <mutex>

#include "../../tests/loopback_https.hpp"
#include "../../tests/writer_at_window.hpp"
#include "base/strict_base64.hpp"
#include "base/version.hpp"
#include "updates/update_fixture.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct UpdateWindow : FreshHome {
  UpdateWindow() : FreshHome("updates") {}
  fs::path app_data = home / "data/org.kestry.vorlandine";
};

TEST_F(UpdateWindow, CheckNowReadyOnceThenARestartThatLandsTheWordsAndAnInstallThatFailsLeavesTheWindowUsable) {
  vorlandine::testing::LoopbackHttps server;
  vorlandine::testing::MinisignSigner signer;
  const std::string archive = updates::testing_support::make_tar({{"vorlandine/"}, {"../escape", "x"}});
  const std::string signature = encode_base64(signer.sign(archive));
  std::mutex mu;
  int manifests = 0;
  const std::string manifest_path = "/v1/linux/x86_64/" + std::string(version());
  server.http().Get(manifest_path, [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mu);
    ++manifests;
    json m{{"version", "99.0.0"},
           {"notes", "What changed"},
           {"pub_date", "2026-03-04T05:06:07Z"},
           {"platforms", {{"linux-x86_64", {{"url", "https://updates.vorlandine.test/v1/archives/vorlandine-99.0.0.tar"}, {"signature", signature}}}}}};
    res.set_content(m.dump(), "application/json");
  });
  server.http().Get("/v1/archives/vorlandine-99.0.0.tar",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(archive, "application/octet-stream"); });
  server.start();

  // The writer checks by hand: no check of its own at the start to race the menu.
  fs::create_directories(app_data);
  std::ofstream(app_data / "settings.json") << R"({"privacyNoticeSeen":true,"checkForUpdates":false})";

  RunningProgram::Options o;
  o.exe = VORLANDINE_LOOPBACK_EXE;
  const fs::path key_log = home / "tls-keys.log";
  o.env = {{"VORLANDINE_LOOPBACK_PORT", std::to_string(server.port())},
           {"VORLANDINE_LOOPBACK_CA", vorlandine::testing::loopback_authority().ca_cert.string()},
           {"VORLANDINE_LOOPBACK_UPDATE_KEY", encode_base64(signer.public_key_file())},
           {"SSLKEYLOGFILE", key_log.string()}};
  const std::string updates_tab = "document.querySelector('#settings-tab-updates[aria-selected=\"true\"]')";

  // Run from the build folder, the copy is this machine's own: nothing is asked or installed.
  {
    RunningProgram local(x, home, o);
    ASSERT_TRUE(local.connect()) << local.stderr_text();
    ASSERT_TRUE(local.wait_painted()) << local.stderr_text();
    WriterAtWindow writer(local, x);
    // The menu is chosen once the Welcome screen is up, as a writer would choose it.
    ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"door-documents\"]')")) << "no Welcome";
    ASSERT_TRUE(local.call("menu-activate", {{"item", "check-updates"}}).value("ok", false));
    ASSERT_TRUE(writer.wait_for(updates_tab));
    ASSERT_TRUE(writer.wait_for("document.querySelector('.settings-sheet')?.innerText.includes(', built on this ') && document.querySelector('.settings-sheet').innerText.includes('It doesn’t update itself.')"))
        << local.eval("return document.querySelector('.settings-sheet')?.innerText ?? ''").dump();
    EXPECT_FALSE(local.eval("return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Check Now');").get<bool>());
    writer.screenshot("updates-local-copy");
    std::lock_guard lock(mu);
    EXPECT_EQ(manifests, 0);
  }

  // The same program in an install folder of its own, as its installer leaves one.
  const fs::path installed = home / "opt/Vorlandine";
  fs::create_directories(installed);
  const fs::path built = fs::path(VORLANDINE_LOOPBACK_EXE).parent_path();
  fs::copy_file(VORLANDINE_LOOPBACK_EXE, installed / "vorlandine");
  fs::copy(built / "vorlandine-webext", installed / "vorlandine-webext", fs::copy_options::recursive);
  std::ofstream(installed / ".vorlandine-install") << "Vorlandine install folder\nvorlandine\nvorlandine-webext\n";
  o.exe = (installed / "vorlandine").string();
  RunningProgram program(x, home, o);
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  ASSERT_EQ(writer.make_play("Harbour"), "") << program.stderr_text();

  const std::string ready_line = "[...document.querySelectorAll('.settings-row__label')].some((e) => e.textContent === 'Vorlandine 99.0.0 is ready to install.')";
  const std::string ready_toasts = "[...document.querySelectorAll('.toast')].filter((t) => t.textContent.includes('Vorlandine 99.0.0 is ready to install')).length";

  // Help › Check for Updates… opens Settings at Updates and checks now: it fetches, downloads and verifies.
  ASSERT_TRUE(program.call("menu-activate", {{"item", "check-updates"}}).value("ok", false));
  ASSERT_TRUE(writer.wait_for(updates_tab)) << "Settings did not open at Updates";
  ASSERT_TRUE(writer.wait_for(ready_line, std::chrono::seconds(60)))
      << program.eval("return document.querySelector('.settings-sheet')?.innerText ?? ''").dump() << program.stderr_text();
  ASSERT_TRUE(writer.wait_for(ready_toasts + " === 1")) << "the ready toast";
  writer.screenshot("updates-ready");
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(manifests, 1);
  }

  // Back in the script, words the disk does not have yet; then Restart to Update at once.
  writer.press(XK_Escape);
  ASSERT_TRUE(writer.wait_for("!document.querySelector('#settings-tab-updates')"));
  ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
  writer.type(" The tide turns at nine.");
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor').textContent.includes('The tide turns at nine.')"));
  ASSERT_TRUE(program.call("menu-activate", {{"item", "check-updates"}}).value("ok", false));
  ASSERT_TRUE(writer.wait_for(updates_tab));
  // The section's own button (the ready toast offers the same). The install sheet comes and goes
  // within the restart, so the page is watched for it from before the press.
  ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"update-restart\"]')"));
  program.eval(
      "window.sawInstallSheet = false; new MutationObserver((_, o) => { if (document.getElementById('update-install-title')) "
      "{ window.sawInstallSheet = true; o.disconnect(); } }).observe(document.body, { childList: true, subtree: true }); return true;");
  ASSERT_TRUE(writer.click("[data-testid=\"update-restart\"]"));

  // The install refused the archive: said in the status line, the state back at ready.
  ASSERT_TRUE(writer.wait_for("document.querySelector('.settings-sheet [role=\"status\"]')?.textContent.startsWith('The update couldn’t be installed: ')",
                              std::chrono::seconds(60)))
      << program.eval("return document.querySelector('.settings-sheet')?.innerText ?? ''").dump() << program.stderr_text();
  EXPECT_EQ(program.eval("return document.querySelector('.settings-sheet [role=\"status\"]').textContent;").get<std::string>(),
            "The update couldn’t be installed: the update archive holds an entry outside its folder: ../escape");
  EXPECT_TRUE(writer.wait_for(ready_line));
  EXPECT_TRUE(program.eval("return window.sawInstallSheet === true;").get<bool>()) << "the install sheet never showed";
  writer.screenshot("updates-install-failed");

  // The words landed before the install was asked for, and the save state says so.
  const fs::path script = home / "Documents/Plays/Harbour/Harbour.fountain";
  EXPECT_TRUE(file_holds(script, "The tide turns at nine.")) << read_text(script);
  const json state = json::parse(read_text(app_data / "buffer-state.json"), nullptr, false);
  EXPECT_EQ(state.value("dirty", true), false) << state.dump();

  // The window is the writer's again: the sheet closes and typing lands.
  writer.press(XK_Escape);
  ASSERT_TRUE(writer.wait_for("!document.querySelector('#settings-tab-updates') && !document.getElementById('update-install-title')"));
  ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
  writer.type(" Still here.");
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor').textContent.includes('Still here.')"));
  EXPECT_TRUE(file_holds(script, "The tide turns at nine. Still here.")) << read_text(script);
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(manifests, 1) << "nothing checked again behind the writer's back";
  }
  EXPECT_FALSE(fs::exists(key_log)) << "no connection's secrets were written out";
}

}  // namespace
}  // namespace vorlandine::testing_desktop
