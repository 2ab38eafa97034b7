// The GTK forms of the system dialogs: MessageBoxW as a GTK message dialog and the file-open
// dialog's presenter as a GtkFileChooserNative. Both run modally over their owner (which is
// disabled meanwhile) while the UI thread's message loop keeps running.
#pragma once

namespace SOUI::gtkdialogs {

// Installs both (InitDisplay does, once a display is open).
void Install();

}  // namespace SOUI::gtkdialogs
