// The program's own layout elements: sixteen window classes and one skin class that layouts
// may name besides the toolkit's. Start-up registers them all, in the order below, before any
// layout is loaded; element names are matched without regard to case, and each class's base
// tag decides which "objattr" defaults of the UI definition it inherits. Classes that raise
// events of their own make them known in their constructors, so that layouts and code can
// subscribe to them by name or id.
#pragma once

namespace SOUI {

class SApplication;

// Registers every class (an existing registration of a name stays in place). Returns how many
// registrations the factory manager took.
int RegisterUiControls(SApplication& app);

}  // namespace SOUI
