// The UI layer's modal driver (uitest::ModalDriver: a script run inside the next modal loop)
// for the application shell's tests, which use their own fixture and snapshot folder.
#pragma once

#ifndef UI_SNAPSHOT_DIR
#define UI_SNAPSHOT_DIR APP_SNAPSHOT_DIR
#endif
#include "tests/ui/ui_fixture.h"
