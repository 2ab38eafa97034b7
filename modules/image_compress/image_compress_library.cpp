// The module library's entry: the program opens this library when the module's page is first
// needed (app/module_library.h).
#include "app/dlg_main.h"
#include "app/module_library.h"
#include "modules/image_compress/img_part_controller.h"

extern "C" IModulePart* QxCreateModulePage(SDlgMain* host, SOUI::SCtrlPart* part) {
  return new SPartMoudleImageController(host, part);
}
