// Reading a selection as the file manager hands it over.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/data_object.h"
#include "platform/shell/shell_item.h"

// The file-system paths of the items, in order; items without one (virtual entries) and
// items that cannot be read are skipped. A null array gives no paths.
std::vector<std::wstring> ReadSelectionPaths(IShellItemArray* items);

// The paths of a CF_HDROP data object, whole; E_INVALIDARG when the object has no file list
// or the list is empty.
HRESULT ReadDropPaths(IDataObject* data, std::vector<std::wstring>* paths);
