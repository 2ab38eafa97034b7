// The module library's entry: the program opens this library when the module's page is first
// needed (app/module_library.h).
#include "app/dlg_main.h"
#include "app/module_library.h"
#include "modules/video_compress/video_part.h"

extern "C" IModulePart* QxCreateModulePage(SDlgMain* host, SOUI::SCtrlPart* part) {
  return new CVVideoCompressPart(host, part);
}
