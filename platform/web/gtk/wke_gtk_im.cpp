/*
 * Defines a WebKit input-method context whose class init replaces four handlers. A key press that
 * carries a printable character, with neither Ctrl nor Alt held, is emitted as the "committed"
 * signal and reported handled; every other event goes on to the page. The caret rectangle the page
 * reports is stored on the instance and cleared on focus-out, for qx_wke_im_context_get_caret to
 * read. The preedit is always empty, so no composition is ever shown.
 */
#include "platform/web/gtk/wke_gtk_im.h"

struct _QxWkeImContext {
  WebKitInputMethodContext parent_instance;
  GdkRectangle caret;
};

G_DEFINE_TYPE(QxWkeImContext, qx_wke_im_context, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

namespace {

gboolean FilterKeyEvent(WebKitInputMethodContext* context, GdkEventKey* event) {
  if (event->type != GDK_KEY_PRESS) return FALSE;
  // Shortcuts (Ctrl+C, Alt+...) and keys without a character are the page's to handle.
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
  const gunichar ch = gdk_keyval_to_unicode(event->keyval);
  // Control characters (below 0x20, and 0x7F) and values that are not valid code points stay keys
  // for the page.
  if (ch < 0x20 || ch == 0x7F || !g_unichar_validate(ch)) return FALSE;
  // Eight zeroed bytes hold any UTF-8 encoding (at most four bytes) and supply its terminator,
  // which g_unichar_to_utf8 does not write.
  char text[8] = {};
  g_unichar_to_utf8(ch, text);
  g_signal_emit_by_name(context, "committed", text);
  return TRUE;
}

void NotifyCursorArea(WebKitInputMethodContext* context, int x, int y, int width, int height) {
  QX_WKE_IM_CONTEXT(context)->caret = GdkRectangle{x, y, width, height};
}

void NotifyFocusOut(WebKitInputMethodContext* context) { QX_WKE_IM_CONTEXT(context)->caret = GdkRectangle{}; }

void GetPreedit(WebKitInputMethodContext*, gchar** text, GList** underlines, guint* cursorOffset) {
  if (text) *text = g_strdup("");
  if (underlines) *underlines = nullptr;
  if (cursorOffset) *cursorOffset = 0;
}

}  // namespace

static void qx_wke_im_context_class_init(QxWkeImContextClass* klass) {
  WebKitInputMethodContextClass* im = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
  im->filter_key_event = FilterKeyEvent;
  im->notify_cursor_area = NotifyCursorArea;
  im->notify_focus_out = NotifyFocusOut;
  im->get_preedit = GetPreedit;
}

static void qx_wke_im_context_init(QxWkeImContext* self) { self->caret = GdkRectangle{}; }

WebKitInputMethodContext* qx_wke_im_context_new(void) {
  return WEBKIT_INPUT_METHOD_CONTEXT(g_object_new(QX_TYPE_WKE_IM_CONTEXT, nullptr));
}

GdkRectangle qx_wke_im_context_get_caret(QxWkeImContext* context) { return context->caret; }
