// The main window's side of launch arguments: what a later instance or the program's own
// command line asks for once start-up is complete.
#include "app/dlg_main.h"

void SDlgMain::ProcessLaunchArgs() {
  // The verbs and their list files are read here once the list-file reader exists; until then
  // the arguments stay pending.
}
