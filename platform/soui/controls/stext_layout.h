// STextLayout: a shaped paragraph of an edit's text (Pango underneath), addressed by character
// index: where the caret of an index is, which index lies under a point, where lines start and
// end, and drawing with a selected range highlighted. Coordinates are relative to the layout's
// top-left corner.
#pragma once

#include <string>
#include <vector>

#include "platform/soui/srender.h"

typedef struct _PangoLayout PangoLayout;

namespace SOUI {

class STextLayout {
 public:
  // width > 0 wraps lines at that width (with wrap); align is DT_LEFT, DT_CENTER or DT_RIGHT.
  STextLayout(const std::wstring& text, SFont* font, int width, bool wrap, UINT align);
  ~STextLayout();
  STextLayout(const STextLayout&) = delete;
  STextLayout& operator=(const STextLayout&) = delete;

  SIZE GetSize() const;
  int GetLength() const { return static_cast<int>(bytes_.size()) - 1; }
  // The caret of an index: x, the top and the height of its line.
  RECT CaretRect(int index) const;
  // The index nearest to a point (a point right of a character's middle gives the next index).
  int HitTest(int x, int y) const;
  int LineCount() const;
  int LineOf(int index) const;
  int LineStart(int line) const;
  // The index after the last character of a line (before its line break).
  int LineEnd(int line) const;
  // The index in another line nearest to an x position.
  int IndexInLine(int line, int x) const;
  // Draws at (x, y) of the target in a colour; [selStart, selEnd) gets a background and its
  // own text colour.
  void Draw(SRenderTarget& rt, int x, int y, COLORREF color, int selStart = 0, int selEnd = 0,
            COLORREF selBkgnd = 0, COLORREF selText = 0) const;

 private:
  int ByteOf(int index) const;
  int IndexOf(int byte) const;
  PangoLayout* layout_ = nullptr;
  std::vector<int> bytes_;  // byte offset of each character index, and of the end
};

}  // namespace SOUI
