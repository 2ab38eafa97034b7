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

// The page factory of the module whose library is fileName in the program folder. The library
// is opened for the first page asked for (its symbols shared with the libraries opened after
// it, as when everything was one program). When it, or a library it needs, cannot be opened or
// lacks the entry, a box names the file and why, and no page is made; the next request tries
// again.
ModulePageFactory ModuleLibraryFactory(std::string fileName);
