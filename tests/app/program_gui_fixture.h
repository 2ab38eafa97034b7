// The real program on a real (virtual) display, driven as a user drives it: a private data
// folder (results go beside the sources, without the product's sub-folder, unless the test
// writes otherwise before it starts the program), a session bus of its own with a file manager
// stand-in that records what it is asked to show, the program's debug log to wait on, and
// clicks, keys, choices in combo boxes, boxes to confirm and drags from another program.
// Screenshots go to the snapshot folder to be looked at.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/win32/profile.h"
#include "tests/app/app_fixture.h"
#include "tests/app/data_folder.h"
#include "tests/app/program_run.h"
#include "tests/support/display_required.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_drive.h"
#include "ui/dlg_tip_h.h"
#include "ui/mc_listview_ex.h"

namespace apptest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qxtest::x11::CountOf;

// The screen's picture of a window (what is shown, whatever the window's own visual).
inline void Capture(unsigned long window, const std::string& name) {
  const RECT rc = qxtest::x11::XWindowRect(window);
  SOUI::SGtkBackend::Flush();
  SOUI::SGtkBackend::CaptureScreen(SnapshotPath(name), &rc);
}

// Where the buttons of a list's rows sit in the main window, read from the list's first row.
struct RowButtons {
  int top = 0, height = 0;
  std::map<std::wstring, int> x;  // by the button's name

  // Needs a first row in the list.
  static RowButtons Read(SOUI::SWindow* list, std::initializer_list<const wchar_t*> names) {
    RowButtons places;
    auto* view = dynamic_cast<SOUI::SMCListViewEx*>(list);
    SOUI::SItemPanel* row = view ? view->GetItemPanel(0) : nullptr;
    EXPECT_TRUE(row) << "no first row to read";
    if (!row) return places;
    const RECT rect = row->GetItemRect();  // the panel's windows are placed in the panel
    places.top = rect.top;
    places.height = rect.bottom - rect.top;
    for (const wchar_t* name : names) places.x[name] = rect.left + CenterOf(row->FindChildByName(name)).x;
    return places;
  }
  POINT At(const wchar_t* name, int row) const { return {x.at(name), top + height * row + height / 2}; }
};

class ProgramGuiTest : public AppTest {
 protected:
  void SetUp() override {
    using namespace qxtest::x11;
    QX_REQUIRE_DISPLAY();
    ASSERT_TRUE(SOUI::SGtkBackend::InitDisplay());
    AppTest::SetUp();
    fs::create_directories(data_.TempFolder());
    SetPublicSetting(L"doneCreatDir", L"0");

    // A session bus of our own with a file manager that records what it is asked to show.
    bus_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, {}, true);
    ASSERT_GT(bus_.pid, 0);
    busAddress_ = ReadLine(bus_.out, 10000ms);
    ASSERT_FALSE(busAddress_.empty());
    fileManager_ = Spawn({std::string(QX_TEST_HELPER_DIR) + "/app_fake_file_manager"},
                         {{"DBUS_SESSION_BUS_ADDRESS", busAddress_}}, true);
    ASSERT_EQ(ReadLine(fileManager_.out, 10000ms), "ready");

    env_ = {{"QXPDF_DATA_HOME", data_.TempFolder().parent_path().parent_path().string()},
            {"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
            {"QXPDF_DEBUG_LOG", "1"}};
  }
  void TearDown() override {
    qxtest::x11::Stop(source_);
    program_.reset();
    qxtest::x11::Stop(fileManager_);
    qxtest::x11::Stop(bus_);
    if (app_) AppTest::TearDown();
  }

  fs::path DataHome() const { return data_.TempFolder().parent_path(); }
  // A value of the global settings' section "PUBLIC", before the program starts.
  void SetPublicSetting(const wchar_t* key, const wchar_t* value) {
    const std::wstring config = (DataHome() / "config.ini").wstring();
    ASSERT_TRUE(WritePrivateProfileStringW(L"PUBLIC", key, value, config.c_str()));
  }

  // Starts the program (with arguments) and waits for its main window; 0 when none came.
  unsigned long StartProgram(const std::vector<std::string>& args = {}) {
    program_ = std::make_unique<ProgramRun>(fs::path(QX_TEST_PROGRAM_DIR) / "QXPDFCompressor", env_, log_, args, true);
    const unsigned long main = qxtest::x11::FindXWindow(program_->pid(), "Tamblevort PDF File Compressor");
    if (!main) return 0;
    std::this_thread::sleep_for(1000ms);
    main_ = qxtest::x11::XWindowRect(main);
    return main;
  }
  // A later start that hands a list of files over with a verb, as the file manager's menu does
  // (the list's name: 16 letters or digits).
  int HandOver(const std::string& verb, const std::string& listName, const std::vector<std::wstring>& files) {
    data_.WriteList(listName, files);
    ProgramRun later(fs::path(QX_TEST_PROGRAM_DIR) / "QXPDFCompressor", env_, logs_.path() / "later.log",
                     {verb, listName}, true);
    return later.Wait();
  }

  std::string Log() const { return qxtest::ReadFile(log_); }
  bool WaitLog(const std::string& text, size_t times = 1, std::chrono::milliseconds timeout = 30000ms) {
    return qxtest::x11::WaitForText(log_, text, timeout, times);
  }


  // A click at a point of a window (a move onto it first: a click where the pointer already
  // rests is not always taken for a new one).
  void ClickIn(const RECT& window, POINT at) {
    using qxtest::x11::N;
    qxtest::x11::Xdo({"mousemove", "--sync", N(window.left + at.x - 3), N(window.top + at.y - 3)});
    std::this_thread::sleep_for(50ms);
    qxtest::x11::Xdo({"mousemove", "--sync", N(window.left + at.x), N(window.top + at.y), "click", "1"});
    std::this_thread::sleep_for(300ms);
  }
  void Click(POINT at) { ClickIn(main_, at); }
  // Picks entry index of a combo box of a window: the drop-down opens 2 pixels below it; items
  // of 32 pixels inside a margin of 2.
  void ChooseEntryIn(const RECT& window, const RECT& box, int index) {
    const POINT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    ClickIn(window, centre);
    ClickIn(window, POINT{centre.x, box.bottom + 2 + 2 + 32 * index + 16});
  }
  void ChooseEntry(const RECT& box, int index) { ChooseEntryIn(main_, box, index); }
  // Keys for the focused window (xdotool names: "Home", "BackSpace", "ctrl+a" ...).
  void Keys(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
      qxtest::x11::Xdo({"key", key});
      std::this_thread::sleep_for(60ms);
    }
  }
  void Type(const std::string& text) {
    qxtest::x11::Xdo({"type", "--delay", "60", text});
    std::this_thread::sleep_for(100ms);
  }
  // A window of the program titled with one of the titles (translated or not); 0 when none came.
  unsigned long FindTitled(const std::vector<std::string>& titles, int tries = 50) {
    for (int i = 0; i < tries; ++i) {
      for (const auto& title : titles)
        if (unsigned long id = qxtest::x11::FindXWindow(program_->pid(), title, 100ms)) return id;
    }
    return 0;
  }
  unsigned long FindBox() { return qxtest::x11::FindProgramBox(program_->pid()); }
  // The output-folder box's last entry opens the folder chooser: Escape cancels it (an empty
  // folder), or the folder is typed and taken. Waits until the chooser has gone.
  void ChooseOutputFolder(const RECT& outdirBox, const std::filesystem::path& folder) {
    ChooseEntry(outdirBox, 2);
    const unsigned long chooser = FindTitled({"Select Folder"});
    ASSERT_NE(chooser, 0u) << "no folder chooser";
    const auto gone = [&] { return !qxtest::x11::XWindowOf(program_->pid(), "Select Folder"); };
    if (folder.empty()) {
      qxtest::x11::PressKey(chooser, "Escape");
    } else {
      qxtest::x11::PressKey(chooser, "ctrl+l");
      Type(folder.string());
      Keys({"Return"});
      // Still shown: the typed folder was opened, and is taken as it is.
      if (!qxtest::x11::WaitUntil(gone, 2000ms)) qxtest::x11::PressKey(chooser, "alt+s");
    }
    EXPECT_TRUE(qxtest::x11::WaitUntil(gone));
    std::this_thread::sleep_for(300ms);
  }
  // Enter on a box of the program (its OK button), or Escape (it closes).
  void Confirm(unsigned long window, const char* key = "Return") { qxtest::x11::PressKey(window, key); }
  // The summary "导出成功": a click on its button, which has no key of its own (read from the
  // box of the same resources the first time).
  void ConfirmSuccess(unsigned long box) {
    if (!successOk_.x) {
      SOUI::SDlgTipH tip(16, L"", L"", L"导出成功", L"确认", L"取消");
      ASSERT_TRUE(tip.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
      tip.SendMessage(WM_INITDIALOG);
      tip.Render();
      successOk_ = CenterOf(tip.FindChildByName(L"btn_ok"));
      tip.DestroyWindow();
    }
    ClickIn(qxtest::x11::XWindowRect(box), successOk_);
  }
  // Drags files from another program onto a point of the main window.
  void DragOnto(const std::vector<fs::path>& files, POINT at) {
    using namespace qxtest::x11;
    std::vector<std::string> argv{std::string(QX_TEST_HELPER_DIR) + "/gtk_test_helper", "drag-source", "10", "10",
                                  "files"};
    for (const auto& f : files) argv.push_back(f.string());
    source_ = Spawn(argv, {}, true);
    ASSERT_GT(source_.pid, 0);
    ASSERT_EQ(ReadLine(source_.out, 10000ms), "ready");
    const POINT to{main_.left + at.x, main_.top + at.y};
    const POINT from{80, 50};
    Xdo({"mousemove", "--sync", N(from.x), N(from.y), "mousedown", "1"});
    for (int i = 1; i <= 12; ++i) {
      Xdo({"mousemove", "--sync", N(from.x + (to.x - from.x) * i / 12), N(from.y + (to.y - from.y) * i / 12)});
      std::this_thread::sleep_for(40ms);
    }
    std::this_thread::sleep_for(300ms);
    Xdo({"mouseup", "1"});
    std::this_thread::sleep_for(300ms);
    Stop(source_);
  }
  // What the file manager stand-in was asked to show since the last call.
  std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    // The first request may take a while on a loaded machine; more would follow at once.
    for (std::string line = qxtest::x11::ReadLine(fileManager_.out, 10000ms); !line.empty();
         line = qxtest::x11::ReadLine(fileManager_.out, 200ms))
      lines.push_back(line);
    return lines;
  }
  static std::string Uri(const fs::path& p) {
    std::string uri = "file://";
    for (unsigned char c : p.string()) {
      if (std::isalnum(c) || std::strchr("/-_.~", c)) {
        uri += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        uri += hex;
      }
    }
    return uri;
  }

  DataFolder data_;
  qxtest::TempDir runtime_{"guirun"};
  qxtest::TempDir logs_{"guilog"};
  fs::path log_ = logs_.path() / "program.log";
  std::map<std::string, std::string> env_;
  std::string busAddress_;
  qxtest::x11::Child bus_, fileManager_, source_;
  std::unique_ptr<ProgramRun> program_;
  RECT main_{};
  POINT successOk_{};
};

}  // namespace apptest
