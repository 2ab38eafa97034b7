// Plays the desktop's file manager on a session bus for the GUI tests: owns the name
// org.freedesktop.FileManager1, answers ShowItems, ShowFolders and ShowItemProperties, and
// prints each call as one line ("ShowItems <uri> ...") on its standard output. It prints
// "ready" once the name is owned and runs until killed.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char kIntrospection[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/></method>"
    "</interface></node>";

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
            GDBusMethodInvocation* invocation, gpointer) {
  GVariantIter* uris = nullptr;
  const gchar* startup = nullptr;
  g_variant_get(params, "(as&s)", &uris, &startup);
  std::printf("%s", method);
  const gchar* uri = nullptr;
  while (g_variant_iter_loop(uris, "&s", &uri)) std::printf(" %s", uri);
  std::printf("\n");
  std::fflush(stdout);
  g_variant_iter_free(uris);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {OnCall, nullptr, nullptr, {}};

void OnBus(GDBusConnection* connection, const gchar*, gpointer info) {
  g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                    static_cast<GDBusNodeInfo*>(info)->interfaces[0], &kVTable, nullptr, nullptr,
                                    nullptr);
}

void OnName(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

// Without the name (another file manager owns it, or the bus went away) there is nothing to do.
void OnLost(GDBusConnection*, const gchar*, gpointer) { std::exit(1); }

}  // namespace

int main() {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, OnBus, OnName,
                 OnLost, info, nullptr);
  g_main_loop_run(loop);
  return 1;
}
