/*
 * Wraps a Pango layout of text converted to UTF-8 and translates between the caller's character
 * indices and Pango's byte offsets. The constructor records the byte offset of each character in
 * bytes_; ByteOf reads it, IndexOf searches it, and every query converts through them. Line
 * queries clamp the line number into the layout's lines. Draw adds selection colours only for the
 * duration of one draw and then removes them.
 */
#include "platform/soui/controls/stext_layout.h"

#include <algorithm>

#include <pango/pangocairo.h>

#include "platform/soui/sattr.h"

namespace SOUI {

namespace {
void AppendUtf8(std::string& out, wchar_t ch) {
  auto c = static_cast<unsigned long>(ch);
  // Values beyond the Unicode range or in the surrogate range become U+FFFD, so the output is
  // always valid UTF-8.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  // Standard UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, four above.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Spreads 0..255 over Pango's 16-bit channel range: 255 * 257 = 65535, 128 * 257 = 32896.
guint16 Channel16(BYTE v) { return static_cast<guint16>(v * 257); }
}  // namespace

STextLayout::STextLayout(const std::wstring& text, SFont* font, int width, bool wrap, UINT align) {
  std::string utf8;
  bytes_.reserve(text.size() + 1);
  for (wchar_t ch : text) {
    // Each entry is the byte offset where a character starts; the final push adds the total, so
    // GetLength is the character count. For "a" and "é" it holds 0, 1, 3.
    bytes_.push_back(static_cast<int>(utf8.size()));
    AppendUtf8(utf8, ch);
  }
  bytes_.push_back(static_cast<int>(utf8.size()));
  // Pango's layout is created on the shared measuring context and released in the destructor.
  layout_ = pango_cairo_create_layout(SRenderTarget::MeasureContext());
  if (font) pango_layout_set_font_description(layout_, font->Pango());
  pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));
  // Lines wrap only with wrap set and a positive width; PANGO_WRAP_WORD_CHAR breaks between words
  // and splits a word longer than a line.
  if (wrap && width > 0) {
    pango_layout_set_width(layout_, width * PANGO_SCALE);
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  }
  if (width > 0 && (align & DT_CENTER)) pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER);
  else if (width > 0 && (align & DT_RIGHT)) pango_layout_set_alignment(layout_, PANGO_ALIGN_RIGHT);
}

STextLayout::~STextLayout() {
  if (layout_) g_object_unref(layout_);
}

// Indices out of range map to the start or the end of the text.
int STextLayout::ByteOf(int index) const { return bytes_[static_cast<size_t>(std::clamp(index, 0, GetLength()))]; }

int STextLayout::IndexOf(int byte) const {
  // A byte inside a multibyte character maps to the next character: with offsets 0, 1, 3, byte 2
  // gives index 2.
  const auto it = std::lower_bound(bytes_.begin(), bytes_.end(), byte);
  return static_cast<int>(it - bytes_.begin());
}

SIZE STextLayout::GetSize() const {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout_, nullptr, &logical);
  return SIZE{logical.width, logical.height};
}

RECT STextLayout::CaretRect(int index) const {
  PangoRectangle strong;
  // The strong cursor is used; the weak one is not asked for.
  pango_layout_get_cursor_pos(layout_, ByteOf(index), &strong, nullptr);
  const int x = PANGO_PIXELS(strong.x), y = PANGO_PIXELS(strong.y);
  // One pixel wide and at least one high, so an empty line still shows a caret.
  return RECT{x, y, x + 1, y + std::max(1, PANGO_PIXELS(strong.height))};
}

int STextLayout::HitTest(int x, int y) const {
  int byte = 0, trailing = 0;
  pango_layout_xy_to_index(layout_, x * PANGO_SCALE, y * PANGO_SCALE, &byte, &trailing);
  // Pango reports trailing when the point lies in a character's trailing half, moving the result
  // one index on; the min keeps it within the text.
  return std::min(GetLength(), IndexOf(byte) + trailing);
}

int STextLayout::LineCount() const { return pango_layout_get_line_count(layout_); }

int STextLayout::LineOf(int index) const {
  int line = 0, x = 0;
  pango_layout_index_to_line_x(layout_, ByteOf(index), FALSE, &line, &x);
  return line;
}

int STextLayout::LineStart(int line) const {
  PangoLayoutLine* l = pango_layout_get_line_readonly(layout_, std::clamp(line, 0, LineCount() - 1));
  return l ? IndexOf(l->start_index) : 0;
}

int STextLayout::LineEnd(int line) const {
  PangoLayoutLine* l = pango_layout_get_line_readonly(layout_, std::clamp(line, 0, LineCount() - 1));
  if (!l) return GetLength();
  int end = IndexOf(l->start_index + l->length);
  // A line that ends with its break: the caret goes before the break.
  if (line + 1 < LineCount() && end > LineStart(line) && end == LineStart(line + 1)) {
    const char* text = pango_layout_get_text(layout_);
    // A line break is one byte, so the byte at the last character's start shows whether it is one.
    if (text[ByteOf(end - 1)] == '\n') --end;
  }
  return end;
}

int STextLayout::IndexInLine(int line, int x) const {
  PangoLayoutLine* l = pango_layout_get_line_readonly(layout_, std::clamp(line, 0, LineCount() - 1));
  if (!l) return 0;
  int byte = 0, trailing = 0;
  pango_layout_line_x_to_index(l, x * PANGO_SCALE, &byte, &trailing);
  // Capped at the line's end, so an x beyond the text does not land after the line break.
  return std::min(LineEnd(line), IndexOf(byte) + trailing);
}

void STextLayout::Draw(SRenderTarget& rt, int x, int y, COLORREF color, int selStart, int selEnd, COLORREF selBkgnd,
                       COLORREF selText) const {
  cairo_t* cr = rt.Cr();
  if (selEnd > selStart) {
    PangoAttrList* attrs = pango_attr_list_new();
    PangoAttribute* bk = pango_attr_background_new(Channel16(GetRValue(selBkgnd)), Channel16(GetGValue(selBkgnd)),
                                                   Channel16(GetBValue(selBkgnd)));
    PangoAttribute* fg = pango_attr_foreground_new(Channel16(GetRValue(selText)), Channel16(GetGValue(selText)),
                                                   Channel16(GetBValue(selText)));
    bk->start_index = fg->start_index = static_cast<guint>(ByteOf(selStart));
    bk->end_index = fg->end_index = static_cast<guint>(ByteOf(selEnd));
    pango_attr_list_insert(attrs, bk);
    pango_attr_list_insert(attrs, fg);
    // The layout keeps its own reference to the list, so this one is released straight away.
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);
  }
  cairo_save(cr);
  cairo_set_source_rgba(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0,
                        GetAValue(color) / 255.0);
  // cairo_save and cairo_restore keep the source colour and position from leaking into the
  // target's later drawing.
  cairo_move_to(cr, x, y);
  // Brings the layout in line with the target's context before drawing.
  pango_cairo_update_layout(cr, layout_);
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
  // Removes the selection attributes so later measurements and unselected draws see plain text.
  if (selEnd > selStart) pango_layout_set_attributes(layout_, nullptr);
}

}  // namespace SOUI
