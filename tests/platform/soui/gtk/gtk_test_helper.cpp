// A helper for the GUI tests, run as its own process:
//   gtk_test_helper drag-source X Y files PATH...   a window at X,Y whose contents drag the
//                                                   files as text/uri-list (as a file manager)
//   gtk_test_helper drag-source X Y text TEXT       the same with plain text
//   gtk_test_helper dpi                             prints "<dpi> <scale percent> <LOGPIXELSX>"
// A drag source prints "ready" once its window is on the screen and runs until killed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/win32/screen_dc.h"

namespace {

struct Source {
  bool files = true;
  std::vector<std::string> items;
};

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer p) {
  auto* source = static_cast<Source*>(p);
  if (source->files) {
    std::vector<gchar*> uris;
    for (const auto& path : source->items) uris.push_back(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
    for (gchar* uri : uris) g_free(uri);
  } else {
    gtk_selection_data_set_text(data, source->items.empty() ? "" : source->items[0].c_str(), -1);
  }
}

gboolean SayReady(gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return G_SOURCE_REMOVE;
}

int DragSource(int x, int y, Source& source) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new(source.files ? "files" : "text"));
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  if (source.files) gtk_target_list_add_uri_targets(targets, 0);
  else gtk_target_list_add_text_targets(targets, 0);
  gtk_drag_source_set(window, GDK_BUTTON1_MASK, nullptr, 0,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  gtk_drag_source_set_target_list(window, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(window, "drag-data-get", G_CALLBACK(OnDataGet), &source);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     g_timeout_add(200, SayReady, nullptr);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "dpi") == 0) {
    if (!SOUI::SGtkBackend::InitDisplay()) return 2;
    std::printf("%d %d %d\n", SOUI::SGtkBackend::GetScreenDpi(), SOUI::SGtkBackend::GetScreenScalePercent(),
                GetDeviceCaps(GetDC(nullptr), LOGPIXELSX));
    return 0;
  }
  if (argc >= 5 && std::strcmp(argv[1], "drag-source") == 0) {
    Source source;
    source.files = std::strcmp(argv[4], "files") == 0;
    for (int i = 5; i < argc; ++i) source.items.emplace_back(argv[i]);
    return DragSource(std::atoi(argv[2]), std::atoi(argv[3]), source);
  }
  std::fprintf(stderr, "usage: gtk_test_helper drag-source X Y files|text ITEMS... | dpi\n");
  return 2;
}
