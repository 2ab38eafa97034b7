// The extension's icon group (id 201): a document with a folded corner and a red band,
// painted at each size of the group when it is loaded.
#pragma once

#include "platform/win32/types.h"

// Registers the group as a resource of the module.
void RegisterShellIcon(HINSTANCE module);
