/*
 * Implements the plain-text edit. text_ holds the characters, anchor_ and caret_ are indices into
 * it with the selection between them, and scrollX_ together with the vertical scroll position
 * places the text in the content rectangle. Each text change made by InsertText, DeleteBack or
 * SetWindowText ends in OnTextChanged, which clamps the indices, updates the scroll range, scrolls
 * the caret into view, repaints and may send EN_CHANGE. Painting, hit testing, caret placement and
 * line-based navigation each build a fresh STextLayout through MakeLayout, and TextOrigin maps
 * between layout and host coordinates. The keyboard, IME and mouse handlers translate input into
 * these calls.
 */
#include "platform/soui/controls/srich_edit.h"

#include <algorithm>
#include <cwctype>

#include "platform/soui/controls/smenu_ex.h"
#include "platform/soui/controls/stext_layout.h"
#include "platform/soui/sapp.h"
#include "platform/soui/shost_backend.h"
#include "platform/soui/srect.h"
#include "platform/soui/sscreen.h"
#include "platform/soui/stranslator.h"
#include "platform/soui/swnd_container_impl.h"

namespace SOUI {

namespace {
constexpr int kCaretMargin = 2;  // pixels kept between the caret and the edge when scrolling

// Letters, digits, the underscore and every character above 0x2E7F count as word characters for
// Ctrl+arrow moves and double-click selection.
bool IsWordChar(wchar_t ch) { return std::iswalnum(static_cast<wint_t>(ch)) || ch == L'_' || ch > 0x2E7F; }

// Ids of the context menu items, matched against what TrackPopupMenu returns in ShowContextMenu.
enum MenuCmd : UINT { kCmdCut = 1, kCmdCopy, kCmdPaste, kCmdSelectAll };
}  // namespace

// These attributes are set with loading TRUE, so no relayout or repaint happens yet; the event
// registration lets Notify raise EventRENotify.
SRichEdit::SRichEdit() {
  SetAttribute(L"focusable", L"1", TRUE);
  SetAttribute(L"cursor", L"ibeam", TRUE);
  GetEventSet()->AddEvent(EventRENotify::EventID, EventRENotify::GetClassName());
}

SRichEdit::~SRichEdit() = default;

HRESULT SRichEdit::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  SApplication& app = SApplication::getSingleton();
  int n = 0;
  // Boolean attributes; at run time they can change wrapping, line count or the masked display, so
  // the edit is laid out again and repainted.
  auto flag = [&](BOOL& out) {
    out = ParseBool(value);
    if (!loading) RequestRelayout(), Invalidate();
    return S_OK;
  };
  if (name.CompareNoCase(L"readOnly") == 0) return flag(readOnly_);
  if (name.CompareNoCase(L"multiLines") == 0) return flag(multiLine_);
  if (name.CompareNoCase(L"wordWrap") == 0) return flag(wordWrap_);
  if (name.CompareNoCase(L"number") == 0) return flag(number_);
  if (name.CompareNoCase(L"password") == 0) return flag(password_);
  if (name.CompareNoCase(L"notifyChange") == 0) return flag(notifyChange_);
  if (name.CompareNoCase(L"wantReturn") == 0) return flag(wantReturn_);
  if (name.CompareNoCase(L"wantTab") == 0) return flag(wantTab_);
  if (name.CompareNoCase(L"autoSel") == 0) return flag(autoSel_);
  // Only the first character of the value is used.
  if (name.CompareNoCase(L"passwordChar") == 0) {
    if (value.IsEmpty()) return E_INVALIDARG;
    passwordChar_ = value[0];
    return S_OK;
  }
  // Negative lengths are refused and 0 means no limit. The current text is not cut here; the limit
  // applies to later SetWindowText calls and insertions.
  if (name.CompareNoCase(L"maxBuf") == 0) {
    if (!ParseInt(value, n) || n < 0) return E_INVALIDARG;
    limit_ = n;
    return S_FALSE;
  }
  if (name.CompareNoCase(L"colorSelBkgnd") == 0) return app.ParseColorValue(value, colorSelBkgnd_) ? S_OK : E_INVALIDARG;
  if (name.CompareNoCase(L"colorCaret") == 0) return app.ParseColorValue(value, colorCaret_) ? S_OK : E_INVALIDARG;
  // With loading FALSE this branch is skipped and SPanel handles "text".
  if (name.CompareNoCase(L"text") == 0 && loading) {
    // Layout texts are translated; text set by code is kept as it is.
    ISwndContainer* c = GetContainer();
    SetWindowText(tr(app.ResolveString(value), c ? c->GetTranslatorContext() : SStringW()));
    return S_OK;
  }
  return SPanel::SetAttribute(name, value, loading);
}

// ENM_CHANGE lives only in notifyChange_ and is removed from eventMask_; GetEventMask adds it
// back, so the two never disagree.
void SRichEdit::SetEventMask(DWORD mask) {
  notifyChange_ = (mask & ENM_CHANGE) != 0;
  eventMask_ = mask & ~ENM_CHANGE;
}

// ---- Text

std::wstring SRichEdit::DisplayText() const {
  // In password mode each character is shown as passwordChar_, so widths and caret positions come
  // from the masked string while text_ keeps the real one.
  return password_ ? std::wstring(text_.size(), passwordChar_) : text_;
}

std::unique_ptr<STextLayout> SRichEdit::MakeLayout() const {
  const RECT content = GetContentRect();
  const bool wrap = multiLine_ && wordWrap_;
  const UINT align = GetTextAlign() & (DT_CENTER | DT_RIGHT);
  // The layout gets the content width only when it wraps or aligns centre or right; otherwise -1
  // lets lines run to any length.
  return std::make_unique<STextLayout>(DisplayText(), GetFont(), wrap || align ? RectWidth(content) : -1, wrap, align);
}

POINT SRichEdit::TextOrigin(const STextLayout& layout) const {
  const RECT content = GetContentRect();
  // Multi-line text moves up by the vertical scroll position; both modes move left by scrollX_,
  // which ScrollToCaret keeps at 0 when wrapping.
  if (multiLine_) return POINT{content.left - scrollX_, content.top - GetScrollPos(TRUE)};
  // A single line is centred vertically (or aligned as the window says).
  const int h = layout.GetSize().cy;
  const UINT align = GetTextAlign();
  // Example: content 30 high and text 16 high give top + 7 when centred; without DT_VCENTER it is
  // bottom - 16 with DT_BOTTOM, else the top.
  int y = content.top + (RectHeight(content) - h) / 2;
  if (!(align & DT_VCENTER)) y = (align & DT_BOTTOM) ? content.bottom - h : content.top;
  return POINT{content.left - scrollX_, y};
}

void SRichEdit::SetWindowText(const SStringW& text) {
  text_ = text.ToStd();
  // Text past a non-zero limit is dropped: limit 5 and "abcdefg" keep "abcde".
  if (limit_ > 0 && static_cast<int>(text_.size()) > limit_) text_.resize(static_cast<size_t>(limit_));
  anchor_ = caret_ = 0;
  scrollX_ = 0;
  if (multiLine_) SetScrollPos(TRUE, 0);
  OnTextChanged();
}

void SRichEdit::OnTextChanged() {
  // A shorter text can leave the indices past its end, so both are clamped after every change.
  anchor_ = std::clamp(anchor_, 0, GetWindowTextLength());
  caret_ = std::clamp(caret_, 0, GetWindowTextLength());
  const SLayoutParam& lp = GetLayoutParam();
  // A wrap-content edit changes size with its text, so its parent must lay it out again.
  if (lp.width.IsWrapContent() || lp.height.IsWrapContent()) RequestRelayout();
  UpdateScrollRange();
  ScrollToCaret();
  Invalidate();
  if (notifyChange_) Notify(EN_CHANGE);
}

void SRichEdit::Notify(DWORD code) {
  EventRENotify evt(this);
  evt.iNotify = code;
  FireEvent(evt);
}

// ---- Selection

void SRichEdit::SetSel(int start, int end, BOOL noScroll) {
  // A start of -1 collapses both indices to the end; otherwise start becomes anchor_ and end
  // becomes caret_, so start may be larger than end.
  const int len = GetWindowTextLength();
  if (start < 0) {
    anchor_ = caret_ = len;
  } else {
    anchor_ = std::clamp(start, 0, len);
    caret_ = end < 0 ? len : std::clamp(end, 0, len);
  }
  if (!noScroll) ScrollToCaret();
  Invalidate();
}

void SRichEdit::GetSel(int* start, int* end) const {
  // Orders the ends, since anchor_ lies after caret_ when selecting backwards.
  if (start) *start = std::min(anchor_, caret_);
  if (end) *end = std::max(anchor_, caret_);
}

SStringW SRichEdit::GetSelText() const {
  const int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  return SStringW(text_.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
}

BOOL SRichEdit::ReplaceSel(const SStringW& text, BOOL byUser) { return InsertText(text.ToStd(), byUser); }

bool SRichEdit::InsertText(std::wstring text, bool byUser) {
  if (byUser && readOnly_) return false;
  // One line: the text is cut at its first line break. Multi-line: CRLF and a lone CR become LF,
  // so text_ holds only \n; e.g. "a\r\nb\rc" becomes "a\nb\nc".
  if (!multiLine_) {
    // One line: a pasted line break ends what is inserted.
    const size_t cut = text.find_first_of(L"\r\n");
    if (cut != std::wstring::npos) text.resize(cut);
  } else {
    std::wstring unified;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'\r') {
        unified += L'\n';
        if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      } else {
        unified += text[i];
      }
    }
    text.swap(unified);
  }
  // Digits-only is checked only for user input, and a single non-digit refuses the whole
  // insertion.
  if (byUser && number_ && !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return false;
  const int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  if (limit_ > 0) {
    // The selection counts as free room because it will be replaced: limit 10, length 8 and 2
    // characters selected leave room 10 - 6 = 4.
    const int room = limit_ - (GetWindowTextLength() - (b - a));
    if (room < static_cast<int>(text.size())) {
      text.resize(static_cast<size_t>(std::max(0, room)));
      Notify(EN_MAXTEXT);
      // EN_MAXTEXT is sent whenever the text was cut; if nothing is left, the edit stays
      // unchanged.
      if (text.empty()) return false;
    }
  }
  // Empty text over a selection deletes it; over a bare caret it changes nothing.
  if (text.empty() && a == b) return false;
  text_.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), text);
  // Both indices land just after the inserted text.
  anchor_ = caret_ = a + static_cast<int>(text.size());
  OnTextChanged();
  return true;
}

// Read-only blocks this always, not only for user input as in InsertText.
bool SRichEdit::DeleteBack(bool backward) {
  if (readOnly_) return false;
  int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  // With no selection the range widens by one character before or after the caret; at the start
  // (backward) or end (forward) there is nothing to delete.
  if (a == b) {
    if (backward && a > 0) --a;
    else if (!backward && b < GetWindowTextLength()) ++b;
    else return false;
  }
  text_.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
  anchor_ = caret_ = a;
  OnTextChanged();
  return true;
}

void SRichEdit::Cut() {
  // Password text never reaches the clipboard. DeleteBack(true) then removes the selection,
  // because anchor_ differs from caret_.
  if (readOnly_ || password_ || anchor_ == caret_) return;
  Copy();
  DeleteBack(true);
}

void SRichEdit::Copy() {
  if (password_ || anchor_ == caret_) return;
  // Without a host backend nothing is copied.
  if (IHostBackend* backend = SApplication::getSingleton().GetHostBackend()) backend->SetClipboardText(GetSelText());
}

void SRichEdit::Paste() {
  IHostBackend* backend = SApplication::getSingleton().GetHostBackend();
  // Pasted text goes through the user rules: read-only, digits-only, the limit and line-break
  // handling.
  if (backend) InsertText(backend->GetClipboardText().ToStd(), true);
}

// ---- Caret and scrolling

void SRichEdit::MoveCaret(int index, bool extend) {
  // Without extend the selection collapses onto the caret; with it anchor_ stays put, so Shift
  // moves only one end.
  caret_ = std::clamp(index, 0, GetWindowTextLength());
  if (!extend) anchor_ = caret_;
  ScrollToCaret();
  Invalidate();
}

// Skips the separators before index, then the word before them: in "ab cd" from 3 it gives 0.
int SRichEdit::WordStart(int index) const {
  while (index > 0 && !IsWordChar(text_[static_cast<size_t>(index - 1)])) --index;
  while (index > 0 && IsWordChar(text_[static_cast<size_t>(index - 1)])) --index;
  return index;
}

// Runs to the end of the current word, then over the separators after it, stopping at the next
// word: in "ab cd" from 0 it gives 3.
int SRichEdit::WordEnd(int index) const {
  const int len = GetWindowTextLength();
  while (index < len && IsWordChar(text_[static_cast<size_t>(index)])) ++index;
  while (index < len && !IsWordChar(text_[static_cast<size_t>(index)])) ++index;
  return index;
}

void SRichEdit::UpdateScrollRange() {
  // Single-line edits show no scroll bars.
  if (!multiLine_) {
    ShowScrollBar(SSB_BOTH, FALSE);
    return;
  }
  // The bar takes width from the text, which may wrap into more lines: measure with and
  // without it.
  SetBarChangesSilent(true);
  // Runs at most twice; the loop ends as soon as ShowScrollBar returns FALSE, otherwise the text
  // is measured again at the new content width.
  for (int pass = 0; pass < 2; ++pass) {
    const RECT content = GetContentRect();
    const int total = MakeLayout()->GetSize().cy;
    SCROLLINFO si{};
    si.fMask = SIF_RANGE | SIF_PAGE;
    // Range in pixels, page one content height: 300 pixels of text in 100 pixels give nMax 299 and
    // nPage 100.
    si.nMax = std::max(0, total - 1);
    si.nPage = static_cast<UINT>(std::max(0, RectHeight(content)));
    SetScrollInfo(si, TRUE);
    // The bar shows only when the text is taller than the content and the vertical bar is enabled.
    if (!ShowScrollBar(SSB_VERT, total > RectHeight(content) && IsScrollBarEnable(TRUE))) break;
  }
  SetBarChangesSilent(false);
}

void SRichEdit::ScrollToCaret() {
  const RECT content = GetContentRect();
  // With an empty content rectangle no layout is built and nothing scrolls.
  if (RectEmpty(content)) return;
  const auto layout = MakeLayout();
  const RECT caret = layout->CaretRect(caret_);
  const int width = RectWidth(content);
  const int textWidth = layout->GetSize().cx;
  if (!multiLine_ || !wordWrap_) {
    // Keeps the caret between 0 and width - kCaretMargin: width 100, caret at 150, scrollX_ 0
    // gives scrollX_ 52, so the caret shows at 98.
    if (caret.left - scrollX_ > width - kCaretMargin) scrollX_ = caret.left - width + kCaretMargin;
    if (caret.left - scrollX_ < 0) scrollX_ = caret.left;
    // No blank space is scrolled into view past the end of the text.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, textWidth + kCaretMargin - width));
  } else {
    // Wrapped text fits the width, so there is no horizontal scroll.
    scrollX_ = 0;
  }
  if (multiLine_) {
    const int pos = GetScrollPos(TRUE);
    // Scrolls only as far as needed to bring the caret's top or bottom into view.
    if (caret.top < pos) SetScrollPos(TRUE, caret.top);
    else if (caret.bottom > pos + RectHeight(content)) SetScrollPos(TRUE, caret.bottom - RectHeight(content));
  }
}

RECT SRichEdit::GetCaretRect() const {
  const auto layout = MakeLayout();
  const POINT origin = TextOrigin(*layout);
  // Offsetting layout coordinates by the origin gives host coordinates; HitTestIndex does the
  // reverse.
  return RectOffset(layout->CaretRect(caret_), origin.x, origin.y);
}

int SRichEdit::HitTestIndex(POINT pt) const {
  const auto layout = MakeLayout();
  const POINT origin = TextOrigin(*layout);
  return layout->HitTest(pt.x - origin.x, pt.y - origin.y);
}

BOOL SRichEdit::HandleScroll(BOOL vertical, UINT code, int pos) {
  // Repaints only when the base handled the scroll; TextOrigin reads the new position at paint
  // time.
  if (!SPanel::HandleScroll(vertical, code, pos)) return FALSE;
  Invalidate();
  return TRUE;
}

void SRichEdit::LayoutChildren() {
  SPanel::LayoutChildren();
  // The base layout may have changed the content size, so the scroll range and the caret position
  // are computed again.
  UpdateScrollRange();
  ScrollToCaret();
}

// ---- Look

UINT SRichEdit::GetDialogCode() const {
  UINT code = SC_WANTCHARS | SC_WANTARROWS;
  if (multiLine_ && wantReturn_) code |= SC_WANTRETURN;
  if (wantTab_) code |= SC_WANTTAB;
  return code;
}

SIZE SRichEdit::MeasureContent(int widthHint, int heightHint) {
  const bool wrap = multiLine_ && wordWrap_ && widthHint > 0;
  // Empty text is measured as one space, so the edit keeps one line's height but reports width 0;
  // otherwise kCaretMargin adds room for a caret at the end.
  STextLayout layout(text_.empty() ? std::wstring(L" ") : DisplayText(), GetFont(), wrap ? widthHint : -1, wrap, 0);
  const SIZE sz = layout.GetSize();
  return SIZE{text_.empty() ? 0 : sz.cx + kCaretMargin, sz.cy};
}

BOOL SRichEdit::UpdateCursor(POINT pt) {
  // Over a scroll bar the cursor is the arrow instead of the I-beam set in the constructor.
  if (IsBarMouse(pt)) {
    if (GetContainer()) GetContainer()->SetCursorName(L"arrow");
    return TRUE;
  }
  return SPanel::UpdateCursor(pt);
}

void SRichEdit::OnPaint(SRenderTarget& rt) {
  const RECT content = GetContentRect();
  // Clips scrolled text to the content rectangle; PushClipRect must stay paired with PopClip
  // below.
  rt.PushClipRect(content);
  const auto layout = MakeLayout();
  const POINT origin = TextOrigin(*layout);
  // A default colour is used only while enabled; when unset or disabled, the window's state colour
  // applies.
  const COLORREF color = textColor_ != CR_INVALID && !IsDisabled(TRUE) ? textColor_ : GetTextColor();
  const bool focused = IsFocused();
  int a = 0, b = 0;
  GetSel(&a, &b);
  if (!focused) a = b = 0;  // the selection shows only while the edit has the focus
  layout->Draw(rt, origin.x, origin.y, color, a, b, colorSelBkgnd_, colorSelText_);
  if (focused && !readOnly_) {
    const RECT caret = RectOffset(layout->CaretRect(caret_), origin.x, origin.y);
    // The caret is at least 1 pixel wide and scales: 200 gives 2 pixels, 150 gives 1. A read-only
    // edit shows no caret.
    rt.FillRect(RECT{caret.left, caret.top, caret.left + std::max(1, GetScale() / 100), caret.bottom}, colorCaret_);
  }
  rt.PopClip();
}

// ---- Input

BOOL SRichEdit::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_IME_CHAR) {
    // Text committed by an input method: one character per message, inserted as typed.
    const auto ch = static_cast<wchar_t>(wp);
    result = 0;
    // Control characters and DEL are dropped but the message still counts as handled.
    if (ch >= 0x20 && ch != 0x7F) InsertText(std::wstring(1, ch), true);
    return TRUE;
  }
  return SPanel::HandleMessage(msg, wp, lp, result);
}

BOOL SRichEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  const UINT mods = GetKeyModifiers();
  const bool shift = (mods & kAccelShift) != 0, ctrl = (mods & kAccelCtrl) != 0;
  // One layout serves every line-based move of this key.
  const auto layout = MakeLayout();
  switch (vk) {
    case VK_LEFT:
      // With a selection and no Shift, Left and Right only collapse to the near end of the
      // selection.
      if (anchor_ != caret_ && !shift) MoveCaret(std::min(anchor_, caret_), false);
      else MoveCaret(ctrl ? WordStart(caret_) : caret_ - 1, shift);
      return TRUE;
    case VK_RIGHT:
      if (anchor_ != caret_ && !shift) MoveCaret(std::max(anchor_, caret_), false);
      else MoveCaret(ctrl ? WordEnd(caret_) : caret_ + 1, shift);
      return TRUE;
    case VK_HOME: MoveCaret(ctrl ? 0 : layout->LineStart(layout->LineOf(caret_)), shift); return TRUE;
    case VK_END:
      MoveCaret(ctrl ? GetWindowTextLength() : layout->LineEnd(layout->LineOf(caret_)), shift);
      return TRUE;
    case VK_UP:
    case VK_DOWN: {
      if (!multiLine_) return FALSE;
      const int line = layout->LineOf(caret_) + (vk == VK_UP ? -1 : 1);
      // Past the first or last line the key is consumed but the caret does not move.
      if (line < 0 || line >= layout->LineCount()) return TRUE;
      // Keeps the caret's x position: the line above or below is hit-tested at the current caret's
      // left pixel.
      MoveCaret(layout->IndexInLine(line, layout->CaretRect(caret_).left), shift);
      return TRUE;
    }
    case VK_DELETE: DeleteBack(false); return TRUE;
    default: break;
  }
  // Ctrl shortcuts apply only to keys not handled above; anything else returns FALSE so others can
  // handle it.
  if (ctrl) {
    switch (vk) {
      case 'A': SelectAll(); return TRUE;
      case 'C': Copy(); return TRUE;
      case 'X': Cut(); return TRUE;
      case 'V': Paste(); return TRUE;
      default: break;
    }
  }
  return FALSE;
}

BOOL SRichEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  switch (ch) {
    case 0x08: DeleteBack(true); return TRUE;
    case 0x0D:
      // Enter and Tab stay unhandled unless enabled, matching what GetDialogCode asks for.
      if (!multiLine_ || !wantReturn_) return FALSE;
      InsertText(L"\n", true);
      return TRUE;
    case 0x09:
      if (!wantTab_) return FALSE;
      InsertText(L"\t", true);
      return TRUE;
    default: break;
  }
  if (ch < 0x20 || ch == 0x7F) return FALSE;  // other control characters (Ctrl+letters)
  InsertText(std::wstring(1, static_cast<wchar_t>(ch)), true);
  return TRUE;
}

// Shift+click extends from the current anchor; selecting_ lets OnMouseMove drag the caret until
// button up or focus loss.
void SRichEdit::OnLButtonDown(UINT flags, POINT pt) {
  SPanel::OnLButtonDown(flags, pt);
  const bool shift = (flags & MK_SHIFT) != 0;
  MoveCaret(HitTestIndex(pt), shift);
  selecting_ = true;
}

void SRichEdit::OnLButtonDblClk(UINT flags, POINT pt) {
  // Expands from the hit index over word characters both ways: in "ab cd" a hit at 4 selects "cd"
  // (3 to 5). Clearing selecting_ keeps later mouse moves from changing it.
  SPanel::OnLButtonDown(flags, pt);
  int index = HitTestIndex(pt);
  int start = index;
  while (start > 0 && IsWordChar(text_[static_cast<size_t>(start - 1)])) --start;
  int end = index;
  while (end < GetWindowTextLength() && IsWordChar(text_[static_cast<size_t>(end)])) ++end;
  SetSel(start, end);
  selecting_ = false;
}

void SRichEdit::OnMouseMove(UINT flags, POINT pt) {
  if (selecting_ && (flags & MK_LBUTTON)) MoveCaret(HitTestIndex(pt), true);
}

void SRichEdit::OnLButtonUp(UINT flags, POINT pt) {
  selecting_ = false;
  SPanel::OnLButtonUp(flags, pt);
}

void SRichEdit::OnRButtonUp(UINT flags, POINT pt) {
  EventCtxMenu evt(this);
  evt.pt = pt;
  FireEvent(evt);
  // A handler can set bCancel to stop the built-in menu.
  if (!evt.bCancel) ShowContextMenu(pt);
}

void SRichEdit::ShowContextMenu(POINT pt) {
  // Takes the focus first, since the selection is painted only while focused.
  if (!IsFocused()) SetFocus();
  const bool sel = anchor_ != caret_ && !password_;
  SStringW xml;
  // Cut needs a selection and a writable edit, Copy a selection, Paste a writable edit; a password
  // edit counts as having no selection.
  xml.Format(
      L"<menuRoot><menuItem id='%d' text='Cut' disable='%d'/><menuItem id='%d' text='Copy' disable='%d'/>"
      L"<menuItem id='%d' text='Paste' disable='%d'/><sep/><menuItem id='%d' text='Select All'/></menuRoot>",
      kCmdCut, !sel || readOnly_, kCmdCopy, !sel, kCmdPaste, readOnly_ != FALSE, kCmdSelectAll);
  SMenuEx menu;
  if (!menu.LoadMenuFromXml(xml)) return;
  POINT screen = pt;
  // The menu position goes from host client to screen coordinates.
  ClientToScreen(GetHostHwnd(), &screen);
  switch (menu.TrackPopupMenu(TPM_RETURNCMD, screen.x, screen.y, GetHostHwnd(), GetScale())) {
    case kCmdCut: Cut(); break;
    case kCmdCopy: Copy(); break;
    case kCmdPaste: Paste(); break;
    case kCmdSelectAll: SelectAll(); break;
    default: break;
  }
}

void SRichEdit::OnSetFocus() {
  SPanel::OnSetFocus();
  if (autoSel_) SelectAll();
  Notify(EN_SETFOCUS);
}

void SRichEdit::OnKillFocus() {
  SPanel::OnKillFocus();
  // Losing the focus ends any drag selection.
  selecting_ = false;
  Notify(EN_KILLFOCUS);
}

}  // namespace SOUI
