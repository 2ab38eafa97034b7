// The module ids the whole program shares (launch verbs, import messages, statistics, the main
// window's buttons, tiles and tab pages). Ids 3, 5, 6, 7 and 8 name no module.
#pragma once

enum ModuleId : int {
  kModuleHome = 0,
  kModuleImageCompress = 1,
  kModuleVideoCompress = 2,
  kModulePdfCompress = 4,
  kModulePdfToImage = 9,
  kModuleImageToPdf = 10,
  kModuleOther = 11,  // a launch verb that names no module
};

// The five modules in the order their pages are created.
inline constexpr int kModuleIds[] = {kModuleVideoCompress, kModuleImageCompress, kModulePdfCompress,
                                     kModulePdfToImage, kModuleImageToPdf};

// In the layouts a module's navigation button has the id 1000 + module id (1000 is the home
// button) and its home-page tile 100 + module id.
inline constexpr int kHomeButtonId = 1000;
inline constexpr int NavButtonId(int moduleId) { return 1000 + moduleId; }
inline constexpr int TileId(int moduleId) { return 100 + moduleId; }
inline constexpr bool IsModuleIdInRange(int moduleId) { return moduleId >= 1 && moduleId <= 10; }
