// The splash's window: the product title, a spinner with the state text and the progress bar,
// in a small undecorated window that stays above the others.
#include <gtk/gtk.h>

#include <cstdlib>
#include <type_traits>
#include <string>

#include "splash_shared.h"

namespace {

// Builds the splash window with GTK and keeps it showing the state text and percent that the
// reader's thread writes into Shared. QvSplashRunWindow starts GTK, builds the widgets and then
// stores Wake into shared->wake. From then on the reader can schedule RefreshWindow on the GTK
// main loop, and RefreshWindow copies the values under the mutex. A timer ends the process once
// the parent is gone.
constexpr guint kParentCheckMs = 500;

splash::Shared* g_shared = nullptr;
GtkWidget* g_state = nullptr;
GtkWidget* g_bar = nullptr;

// It returns G_SOURCE_REMOVE so that each idle run happens once. It returns early while changed is
// false, so several wakes before a run cost only one redraw. The values are copied under the lock
// and shown after it is released.
gboolean RefreshWindow(gpointer) {
  std::string state;
  int percent = 0;
  {
    std::lock_guard<std::mutex> lk(g_shared->mu);
    if (!g_shared->changed) return G_SOURCE_REMOVE;
    g_shared->changed = false;
    state = g_shared->state;
    percent = g_shared->percent;
  }
  // The state text arrives from the pipe as arbitrary bytes, and GTK labels need valid UTF-8. For
  // example, percent 42 gives fraction 0.42 and text "42%".
  gchar* valid = g_utf8_make_valid(state.c_str(), static_cast<gssize>(state.size()));
  gtk_label_set_text(GTK_LABEL(g_state), valid);
  g_free(valid);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(g_bar), percent / 100.0);
  const std::string text = std::to_string(percent) + "%";
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(g_bar), text.c_str());
  return G_SOURCE_REMOVE;
}

// This runs on the reader's thread. g_idle_add may be called from any thread and hands
// RefreshWindow to the main loop.
void Wake() { g_idle_add(RefreshWindow, nullptr); }

// The parent pid travels as the timer's data pointer. A pid of zero or less counts as alive, so
// the timer then never ends the process.
gboolean CheckParent(gpointer data) {
  if (!splash::ParentAlive(reinterpret_cast<long>(data))) std::_Exit(0);
  return G_SOURCE_CONTINUE;
}

void BuildWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tamblevort PDF File Compressor");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 380, 132);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_container_set_border_width(GTK_CONTAINER(box), 20);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title), "<b>Tamblevort PDF File Compressor</b>");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* spinner = gtk_spinner_new();
  gtk_spinner_start(GTK_SPINNER(spinner));
  g_state = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(g_state), 0.0f);
  gtk_box_pack_start(GTK_BOX(row), spinner, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), g_state, TRUE, TRUE, 0);
  g_bar = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(g_bar), TRUE);
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), g_bar, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  {
    std::lock_guard<std::mutex> lk(g_shared->mu);
    g_shared->changed = true;  // the first refresh shows what arrived before the window
  }
  RefreshWindow(nullptr);
  gtk_widget_show_all(window);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void QvSplashRunWindow(splash::Shared* shared, long parentPid,
                                                                          int* argc, char*** argv) {
  static_assert(std::is_same_v<decltype(&QvSplashRunWindow), splash::RunWindowFn>);
  // With no display, it returns before g_shared and wake are set.
  if (!gtk_init_check(argc, argv)) return;
  g_shared = shared;
  BuildWindow();
  shared->wake.store(&Wake);
  // A change that came between the first refresh and the store above is shown too.
  Wake();
  g_timeout_add(kParentCheckMs, CheckParent, reinterpret_cast<gpointer>(parentPid));
  gtk_main();
}
