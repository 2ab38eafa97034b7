// Module pages from libraries in the program folder. Each module's page, with the engine
// libraries it needs (Ghostscript, poppler, ImageMagick, FFmpeg, ...), is a library of its own
// that the program opens when the page is first needed: a start loads none of them, and a
// missing or broken module library fails that module only.
#pragma once

#include <string>

#include "app/module_pages.h"

// What a module library exports: a new page of its module on the part window.
extern "C" IModulePart* QxCreateModulePage(SDlgMain* host, SOUI::SCtrlPart* part);
inline constexpr char kModulePageEntry[] = "QxCreateModulePage";

// The page factory of the module whose library is fileName in programFolder (the program
// folder with its trailing '/'; empty when it cannot be found). The library is opened by that
// path for the first page asked for, its own symbols kept to itself: two module libraries carry
// some of the same code, and each runs its own copy. When the folder is unknown (the library is
// then never looked for by its bare name), or the library, or one it needs, cannot be opened or
// lacks the entry, a box names the file and why, and no page is made; the next request tries
// again.
ModulePageFactory ModuleLibraryFactory(std::string programFolder, std::string fileName);
