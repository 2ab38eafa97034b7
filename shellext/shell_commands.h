// The commands both shell extensions offer and the rule that picks them for a selection.
// The rule reads names only: it never opens a file, never checks that a path exists and
// never asks whether a path is a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

class CIconBitmapCache;

enum ShellCommandId : int {
  kShellCmdCompressPdf = 1,
  kShellCmdCompressVideo = 2,
  kShellCmdCompressImage = 3,
  kShellCmdPdfToImage = 4,
  kShellCmdImageToPdf = 5,
};

// One offered command.
struct CShellMenuItem {
  std::wstring title;
  HBITMAP bitmap = nullptr;    // borrowed from the icon cache, which deletes it
  std::wstring iconLocation;   // empty, or the module's path followed by ", 0"
  int commandId = 0;
};

// The menu text of a command; empty outside 1..5.
std::wstring GetCommandTitle(int commandId);
// The verb the program is started with for a command; empty outside 1..5.
std::wstring GetCommandVerb(int commandId);
std::wstring GetProductTitle();
// The module's own path followed by ", 0" (its only icon group).
std::wstring GetIconLocation();

// Lower-case extensions without the dot, in their fixed order.
const std::vector<std::wstring>& PdfExtensions();
const std::vector<std::wstring>& VideoExtensions();
const std::vector<std::wstring>& ImageExtensions();
const std::vector<std::wstring>& ImageToPdfExtensions();

// The extension of the last path component: the text after its last '.', unless a blank
// follows that dot; without the dot, lower-cased (towlower) when asked. Empty when none.
std::wstring GetFileExtensionLower(const std::wstring& path, bool lower);

// Fills items with the commands that fit the selection and returns their number (0, 1 or 2).
// With useIconLocation every item carries GetIconLocation() and no bitmap; otherwise every
// item carries the bitmap of icon 201 from the cache and no location.
std::uint16_t BuildMenuItems(CIconBitmapCache& cache, const std::vector<std::wstring>& paths,
                             bool useIconLocation, std::vector<CShellMenuItem>& items);
