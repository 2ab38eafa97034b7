// Pictures decoded by gdk-pixbuf become the toolkit's premultiplied ARGB bitmaps.
#pragma once

#include "platform/soui/srender.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace SOUI {

// A copy of a pixbuf (straight RGB or RGBA) as a premultiplied ARGB bitmap; one reference for
// the caller, null for a null pixbuf.
SBitmap* BitmapFromPixbuf(GdkPixbuf* pixbuf);

}  // namespace SOUI
