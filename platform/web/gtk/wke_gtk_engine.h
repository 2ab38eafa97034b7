// The WebKitGTK engine (webkit2gtk-4.1) behind the wke calls.
//
// Each view is a WebKitWebView inside a GtkOffscreenWindow: the engine renders the page off
// the screen and the program paints the view's picture into its own window, as its toolkit
// paints everything else. That keeps the toolkit's drawing order, clipping (rounded corners),
// opacity and hiding, and the input takes the program's own road (the control decides what the
// page gets, e.g. a press in its drag band moves the window instead). A child widget over the
// control would escape all of that: the host windows paint one surface each and take the
// keyboard at the top level. Pages render without GPU compositing (the picture is read back
// for every paint), which works the same on every display, Xvfb included.
//
// - Input: the program's mouse and key messages become GDK events sent to the view; text
//   arrives as finished characters (wke_gtk_im.h).
// - Bound functions: a script in an isolated world of the top frame relays page calls to a
//   script message handler; the functions are defined in the page's world by a script injected
//   at document start (values read synchronously are written into it as ready values).
//   Frames other than the top one cannot reach the handler.
// - Scripts the program runs go through evaluate-javascript in the page's world.
// - Storage: one website data manager for the process, made when the first page loads, with
//   the cookie file and local-storage folder of that view (ephemeral when none was given).
//
// GTK must have a display open (SGtkBackend::InitDisplay) before the engine is made.
#pragma once

#include <memory>

#include "platform/web/wke_engine.h"

// The engine, or null when no display is open.
std::unique_ptr<IWkeEngine> CreateWkeGtkEngine();
