// CModuleManager: the main window's registry of the five module pages. It creates each one when
// it is first asked for (a module's page may come from a library opened only then), keeps them
// for the life of the process, knows which one is current, and switches: it asks the
// page being left, swaps the part windows in the main window's forwarding list, initialises the
// new page, records the module for the usage statistics and tells the pages (1337).
#pragma once

#include <map>
#include <string>

#include "app/module_part.h"

class SDlgMain;

// The module's title, translated (context "text"); "首页" for every id without a module.
std::wstring GetModuleTitle(int moduleId);

class CModuleManager {
 public:
  // The pages go on the part windows "part_video", "part_image", "part_pdf", "part_pdf2image"
  // and "part_image2pdf" of the host's layout; none is made yet.
  explicit CModuleManager(SDlgMain* host);
  CModuleManager(const CModuleManager&) = delete;
  CModuleManager& operator=(const CModuleManager&) = delete;

  // Leaves the current page (when it agrees) and makes moduleId current; 0 is the home page.
  // False, with nothing changed: the id's page cannot be had (the current page is then not
  // asked), or the current page refused. leaveAgreed: the current page agreed to be left
  // already (a launch asked it) and is not asked again.
  bool SwitchModule(int moduleId, bool leaveAgreed = false);

  IModulePart* GetCurrent() const { return current; }
  int GetCurrentId() const { return currentId; }
  // The module's page, made on the first request; null for an id without a module, or when the
  // module's page cannot be made (its factory said why).
  IModulePart* GetPage(int moduleId);

  std::map<int, IModulePart*> pages;  // the pages made so far; never deleted: pages live until the process ends
  std::map<int, std::wstring> statisticsNames;
  IModulePart* current = nullptr;
  SDlgMain* host = nullptr;
  int currentId = 0;
};
