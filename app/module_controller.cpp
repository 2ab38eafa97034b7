/*
 * Runs the shared output-folder check with the global sub-folder setting, using the program's
 * boxes and the system's drives when no prompts or drives are given.
 */
#include "app/module_controller.h"

#include "app/app_messages.h"
#include "app/output_dir.h"
#include "core/global_setting.h"
#include "platform/win32/message.h"

bool ResolveChosenOutputFolder(std::wstring& outputdir, ULONGLONG requiredBytes, HWND mainWindow,
                               IUIShareCustom* prompts, IDriveSpace* drives, COutputBatch& batch) {
  const bool subFolder = GlobalSetting::Instance().doneCreatDir;
  bool replaced = false;
  if (!ResolveChosenOutputDir(outputdir, subFolder, requiredBytes, batch,
                              prompts ? prompts : SUIShareCustom::Instance(), drives ? *drives : SystemDriveSpace(),
                              &replaced))
    return false;
  // wParam is 1 when results go into the sub-folder, else 0.
  if (replaced) PostMessageW(mainWindow, UM_OUTPUT_CHANGED, subFolder ? 1 : 0, 0);
  return true;
}
