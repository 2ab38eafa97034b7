// Fonts loaded ahead of the first window. The first text a thread measures otherwise waits
// for fontconfig to read its configuration and caches and for each font of the layouts to be
// found, opened and prepared for shaping: tens of milliseconds that the start-up would spend
// before its first window. StartFontWarmUp does that work on a thread of its own, into a font
// map of its own, while the program opens its display and reads its resources;
// AdoptWarmFonts, on the thread that started it, waits for it and makes that font map the
// thread's default, so that every layout made there afterwards finds the fonts ready. The
// process's locale must be set before StartFontWarmUp: the thread's first layout fixes Pango's
// default language (and with it the fonts chosen for a text) from it for the whole process.
#pragma once

#include <vector>

#include "platform/soui/srender.h"

namespace SOUI {

// Loads the fonts (at 100 percent) on a new thread; a second call while one is pending does
// nothing.
void StartFontWarmUp(std::vector<SFontDesc> fonts);
// Waits for the warm-up and adopts its font map; nothing when none was started here.
void AdoptWarmFonts();

}  // namespace SOUI
