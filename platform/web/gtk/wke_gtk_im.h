// The input method of the engine's views. The program's windows already run the user's input
// method and hand finished characters to the view, so this one only turns each character key
// event it is given into committed text, whatever input-method modules the desktop has. It
// also keeps the caret area the page reports, which is where a candidate window belongs.
#pragma once

#include <webkit2/webkit2.h>

G_BEGIN_DECLS

#define QX_TYPE_WKE_IM_CONTEXT (qx_wke_im_context_get_type())
G_DECLARE_FINAL_TYPE(QxWkeImContext, qx_wke_im_context, QX, WKE_IM_CONTEXT, WebKitInputMethodContext)

WebKitInputMethodContext* qx_wke_im_context_new(void);
// The caret area last reported by the page (view pixels); empty when none.
GdkRectangle qx_wke_im_context_get_caret(QxWkeImContext* context);

G_END_DECLS
