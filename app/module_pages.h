// Where the module manager gets its five pages from: one factory per module id. Until a
// module's own page is installed, its id makes the page skeleton of module_skeleton.h. The
// program installs the real pages before the main window exists (main.cpp).
#pragma once

#include <functional>

#include "app/module_part.h"

class SDlgMain;

using ModulePageFactory = std::function<IModulePart*(SDlgMain* host, SOUI::SCtrlPart* part)>;

// Installs the factory of a module id (an empty one brings the skeleton back).
void SetModulePageFactory(int moduleId, ModulePageFactory factory);
// A new page of the module on its part window, through the installed factory or the skeleton.
IModulePart* CreateModulePage(int moduleId, SDlgMain* host, SOUI::SCtrlPart* part);
