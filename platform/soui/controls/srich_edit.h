// "richedit": the toolkit's text input, the subset of a rich edit the program uses: plain text
// with a selection and a caret, keyboard and mouse editing, the clipboard, a length limit, a
// digits-only mode, read-only, single- or multi-line (word wrap and a vertical scroll bar), a
// password mode, and notifications through EventRENotify ("on_richedit_notify") with the
// EN_* codes: EN_SETFOCUS and EN_KILLFOCUS always, EN_CHANGE when "notifyChange" is set (also
// for text set by code), EN_MAXTEXT when the limit cut typed text.
//
// Input, as the host backend delivers it: WM_KEYDOWN for navigation (arrows, Home, End, Delete,
// Ctrl+A/C/V/X, with Shift extending the selection); WM_CHAR for typed characters, Backspace
// (8), Enter (13, a line break in a multi-line edit with "wantReturn") and Tab (9, with
// "wantTab"); WM_IME_CHAR for each character of text committed by an input method. A right
// click raises the context-menu event (EventCtxMenu); unless a handler cancels it, a menu with
// Cut, Copy, Paste and Select All opens.
//
// Attributes: "readOnly", "multiLines", "wordWrap" (default 1), "number", "maxBuf" (0: no
// limit), "password", "passwordChar", "notifyChange", "wantReturn", "wantTab", "autoSel"
// (select all when focused), "colorSelBkgnd", "colorCaret", and "text".
#pragma once

#include <memory>
#include <string>

#include "platform/soui/controls/spanel.h"

namespace SOUI {

class STextLayout;

// Rich-edit event-mask bits.
inline constexpr DWORD ENM_CHANGE = 0x00000001;
inline constexpr DWORD ENM_LINK = 0x04000000;

class EventRENotify : public EventArgs {
  SOUI_EVENT_CLASS(EventRENotify, EVT_RE_NOTIFY, L"on_richedit_notify")
 public:
  DWORD iNotify = 0;  // EN_*
  LPVOID pv = nullptr;
  HRESULT hr = S_OK;
};

class SRichEdit : public SPanel {
  SOUI_CLASS_NAME(SRichEdit, SPanel, L"richedit", Window)
 public:
  SRichEdit();
  ~SRichEdit() override;
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SPanel::SetAttribute;

  // ---- Text
  SStringW GetWindowText(BOOL raw = FALSE) const override { return SStringW(text_); }
  // Replaces the text (cut to the limit); the caret goes to the start. EN_CHANGE when notified.
  void SetWindowText(const SStringW& text) override;
  int GetWindowTextLength() const { return static_cast<int>(text_.size()); }

  // ---- Selection: character indices; start == end is the caret. end -1 means the end of the
  // text; start -1 removes the selection (caret at the end).
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int* start, int* end) const;
  SStringW GetSelText() const;
  // Replaces the selection with text as typing would (read-only, digits-only and the limit
  // apply when byUser); returns whether anything changed.
  BOOL ReplaceSel(const SStringW& text, BOOL byUser = FALSE);
  void SelectAll() { SetSel(0, -1); }
  void Cut();
  void Copy();
  void Paste();

  BOOL GetReadOnly() const { return readOnly_; }
  void SetReadOnly(BOOL readOnly) { readOnly_ = readOnly; }
  int GetLimitText() const { return limit_; }
  void SetLimitText(int limit) { limit_ = std::max(0, limit); }
  BOOL IsMultiLine() const { return multiLine_; }
  DWORD GetEventMask() const { return eventMask_ | (notifyChange_ ? ENM_CHANGE : 0); }
  void SetEventMask(DWORD mask);
  // Text colour of the typed text (CR_INVALID: the window's text colour by state).
  void SetDefaultTextColor(COLORREF color) { textColor_ = color, Invalidate(); }
  COLORREF GetDefaultTextColor() const { return textColor_; }
  // The caret's rectangle in host coordinates (where an input method shows its window).
  RECT GetCaretRect() const;

  UINT GetDialogCode() const override;
  SIZE MeasureContent(int widthHint, int heightHint) override;
  BOOL UpdateCursor(POINT pt) override;
  void LayoutChildren() override;
  BOOL HandleScroll(BOOL vertical, UINT code, int pos) override;

 protected:
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnPaint(SRenderTarget& rt) override;
  BOOL OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  BOOL OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonDblClk(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  void OnRButtonUp(UINT flags, POINT pt) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnClick() override {}  // an edit raises no command event
  // Raises EventRENotify with an EN_* code.
  void Notify(DWORD code);
  BOOL IsTextEmpty() const { return text_.empty(); }
  // The text's top-left corner in host coordinates and its layout.
  POINT TextOrigin(const STextLayout& layout) const;
  std::unique_ptr<STextLayout> MakeLayout() const;

 private:
  // Inserts typed or pasted text at the selection; false when refused.
  bool InsertText(std::wstring text, bool byUser);
  // Deletes the selection, or one character before (backward) or after the caret.
  bool DeleteBack(bool backward);
  void OnTextChanged();
  void MoveCaret(int index, bool extend);
  void ScrollToCaret();
  void UpdateScrollRange();
  int HitTestIndex(POINT pt) const;
  int WordStart(int index) const;
  int WordEnd(int index) const;
  void ShowContextMenu(POINT pt);
  std::wstring DisplayText() const;

  std::wstring text_;
  int anchor_ = 0;
  int caret_ = 0;
  int scrollX_ = 0;  // pixels the text is scrolled left (single line)
  bool selecting_ = false;
  BOOL readOnly_ = FALSE;
  BOOL multiLine_ = FALSE;
  BOOL wordWrap_ = TRUE;
  BOOL number_ = FALSE;
  BOOL password_ = FALSE;
  wchar_t passwordChar_ = 0x2022;
  BOOL notifyChange_ = FALSE;
  BOOL wantReturn_ = FALSE;
  BOOL wantTab_ = FALSE;
  BOOL autoSel_ = FALSE;
  DWORD eventMask_ = 0;
  int limit_ = 0;
  COLORREF colorSelBkgnd_ = RGBA(0x33, 0x90, 0xFF, 0xFF);
  COLORREF colorSelText_ = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
  COLORREF colorCaret_ = RGBA(0, 0, 0, 0xFF);
  COLORREF textColor_ = CR_INVALID;
};

}  // namespace SOUI
