// QvSetupLoading.exe --pipename <pipe> --pid <program pid> --resoure_dir <folder>
//
// Connects to the program's pipe, answers "hello", and shows the state text and progress that
// the program sends in a small undecorated window (without a display it only follows the
// lines). It leaves on "exit:", when the program closes the pipe, or when the program's
// process is gone. With QXPDF_SPLASH_RECORD naming a file, every line received is appended to
// it, so a run can be checked afterwards.
#include <gtk/gtk.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/named_pipe.h"
#include "splash_protocol.h"

namespace {

constexpr DWORD kConnectTimeoutMs = 3000;
constexpr int kParentCheckMs = 500;

struct Options {
  std::wstring pipeName;
  long parentPid = 0;
};

std::wstring Widen(const char* text) {
  std::wstring out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--pipename") {
      options.pipeName = Widen(argv[i + 1]);
    } else if (key == "--pid") {
      options.parentPid = std::strtol(argv[i + 1], nullptr, 10);
    }
    // "--resoure_dir" names the program's splash resources; this splash draws its own look.
  }
  return !options.pipeName.empty();
}

bool ParentAlive(long pid) { return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// What the window shows, written by the reader thread and read on the GTK thread.
struct Shared {
  std::mutex mu;
  std::string state = "Launching...";
  int percent = 0;
  bool changed = true;
  std::atomic<bool> done{false};
};

struct Window {
  GtkWidget* window = nullptr;
  GtkWidget* state = nullptr;
  GtkWidget* bar = nullptr;
};

Shared g_shared;
Window g_ui;

gboolean RefreshWindow(gpointer) {
  std::string state;
  int percent = 0;
  {
    std::lock_guard<std::mutex> lk(g_shared.mu);
    if (!g_shared.changed) return G_SOURCE_REMOVE;
    g_shared.changed = false;
    state = g_shared.state;
    percent = g_shared.percent;
  }
  gchar* valid = g_utf8_make_valid(state.c_str(), static_cast<gssize>(state.size()));
  gtk_label_set_text(GTK_LABEL(g_ui.state), valid);
  g_free(valid);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(g_ui.bar), percent / 100.0);
  const std::string text = std::to_string(percent) + "%";
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(g_ui.bar), text.c_str());
  return G_SOURCE_REMOVE;
}

gboolean QuitLoop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

gboolean CheckParent(gpointer data) {
  if (!ParentAlive(reinterpret_cast<long>(data))) {
    g_shared.done = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void BuildWindow() {
  g_ui.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(g_ui.window), "Tamblevort PDF File Compressor");
  gtk_window_set_decorated(GTK_WINDOW(g_ui.window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(g_ui.window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(g_ui.window), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(g_ui.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(g_ui.window), 380, 132);
  gtk_window_set_position(GTK_WINDOW(g_ui.window), GTK_WIN_POS_CENTER);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_container_set_border_width(GTK_CONTAINER(box), 20);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title), "<b>Tamblevort PDF File Compressor</b>");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* spinner = gtk_spinner_new();
  gtk_spinner_start(GTK_SPINNER(spinner));
  g_ui.state = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(g_ui.state), 0.0f);
  gtk_box_pack_start(GTK_BOX(row), spinner, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), g_ui.state, TRUE, TRUE, 0);
  g_ui.bar = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(g_ui.bar), TRUE);
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), g_ui.bar, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(g_ui.window), box);
  RefreshWindow(nullptr);
  gtk_widget_show_all(g_ui.window);
}

// Reads the program's lines until "exit:" or the end of the pipe.
void ReadLines(HANDLE pipe, FILE* record, bool withWindow) {
  splash::LineReader reader;
  char buffer[1024];
  DWORD got = 0;
  while (!g_shared.done && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    reader.Feed(std::string_view(buffer, got), [&](std::string_view line) {
      if (g_shared.done) return;
      if (record) {
        std::fwrite(line.data(), 1, line.size(), record);
        std::fputc('\n', record);
        std::fflush(record);
      }
      const splash::Command cmd = splash::ParseLine(line);
      std::lock_guard<std::mutex> lk(g_shared.mu);
      if (cmd.kind == splash::Command::State) {
        g_shared.state = cmd.text;
      } else if (cmd.kind == splash::Command::Progress) {
        g_shared.percent = cmd.percent;
      } else if (cmd.kind == splash::Command::Exit) {
        g_shared.done = true;
        return;
      } else {
        return;
      }
      if (!g_shared.changed && withWindow) g_idle_add(RefreshWindow, nullptr);
      g_shared.changed = true;
    });
  }
  g_shared.done = true;
  if (withWindow) g_idle_add(QuitLoop, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: QvSetupLoading.exe --pipename <pipe> --pid <pid> --resoure_dir <folder>\n");
    return 2;
  }
  if (!ParentAlive(options.parentPid)) return 0;

  HANDLE pipe = OpenNamedPipeW(options.pipeName.c_str(), kConnectTimeoutMs);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  if (!WriteFile(pipe, "hello", 5, &written, nullptr)) return 3;

  FILE* record = nullptr;
  if (const char* path = std::getenv("QXPDF_SPLASH_RECORD"); path && *path) record = std::fopen(path, "a");

  const bool withWindow = gtk_init_check(&argc, &argv);
  if (withWindow) {
    BuildWindow();
    g_timeout_add(kParentCheckMs, CheckParent, reinterpret_cast<gpointer>(options.parentPid));
    std::thread reader(ReadLines, pipe, record, true);
    gtk_main();
    if (!g_shared.done) g_shared.done = true;
    // The reader may still block in a read when the program went away without closing the
    // pipe; nothing is left to do, so it is not waited for.
    reader.detach();
  } else {
    std::thread watcher([pid = options.parentPid] {
      while (!g_shared.done) {
        if (!ParentAlive(pid)) std::_Exit(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(kParentCheckMs));
      }
    });
    ReadLines(pipe, record, false);
    watcher.join();
  }
  // Every recorded line was flushed when written; a reader still blocked in a read is ended
  // with the process.
  std::_Exit(0);
}
