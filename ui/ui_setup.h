// Setting up the UI layer once the toolkit application exists and before any layout loads.
#pragma once

namespace SOUI {
class SApplication;
}

// Registers the UI layer's controls and skins with the toolkit, and installs the hooks through
// which core services translate texts and show the program's message box.
void InitUiLayer(SOUI::SApplication& app);
