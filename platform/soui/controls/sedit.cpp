/*
 * Adds a cue text to the rich edit. SetAttribute takes cueText, resolved by the application, and
 * cueColor; OnPaint draws the translated cue on one line, with an ellipsis, in place of the usual
 * painting while the edit is empty, unfocused and has a cue.
 */
#include "platform/soui/controls/sedit.h"

#include "platform/soui/sapp.h"
#include "platform/soui/stranslator.h"

namespace SOUI {

HRESULT SEdit::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  SApplication& app = SApplication::getSingleton();
  if (name.CompareNoCase(L"cueText") == 0) {
    SetCueText(app.ResolveString(value));
    return S_OK;
  }
  if (name.CompareNoCase(L"cueColor") == 0) {
    COLORREF c = 0;
    // An empty or unparsable colour is refused and the old colour kept.
    if (value.IsEmpty() || !app.ParseColorValue(value, c)) return E_FAIL;
    SetCueColor(c);
    return S_OK;
  }
  return SRichEdit::SetAttribute(name, value, loading);
}

SStringW SEdit::GetCueText(BOOL raw) const {
  if (raw) return cueText_;
  ISwndContainer* c = GetContainer();
  return tr(cueText_, c ? c->GetTranslatorContext() : SStringW());
}

void SEdit::SetCueText(const SStringW& text) {
  cueText_ = text;
  Invalidate();
}

void SEdit::SetCueColor(COLORREF color) {
  cueColor_ = color;
  Invalidate();
}

void SEdit::OnPaint(SRenderTarget& rt) {
  // Any text, the focus or an empty cue means normal rich edit painting.
  if (!IsTextEmpty() || IsFocused() || cueText_.IsEmpty()) {
    SRichEdit::OnPaint(rt);
    return;
  }
  RECT rc = GetContentRect();
  rt.DrawText(GetCueText(), rc, (GetTextAlign() & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS, GetFont(), cueColor_);
}

}  // namespace SOUI
