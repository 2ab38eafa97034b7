// The engine library's entry: the program opens this library when it makes its first web view
// (platform/web/wke_library_engine.h).
#include "platform/web/gtk/wke_gtk_engine.h"
#include "platform/web/wke_library_engine.h"

extern "C" IWkeEngine* QxCreateWkeEngine() { return CreateWkeGtkEngine().release(); }
