// "edit": the single-line text input of forms: a rich edit with a cue text ("cueText", shown in
// "cueColor" while the edit is empty and not focused).
#pragma once

#include "platform/soui/controls/srich_edit.h"

namespace SOUI {

class SEdit : public SRichEdit {
  SOUI_CLASS_NAME(SEdit, SRichEdit, L"edit", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SRichEdit::SetAttribute;

  // The cue text as given (it is shown translated).
  SStringW GetCueText(BOOL raw = FALSE) const;
  void SetCueText(const SStringW& text);
  COLORREF GetCueColor() const { return cueColor_; }
  void SetCueColor(COLORREF color);

 protected:
  void OnPaint(SRenderTarget& rt) override;

 private:
  SStringW cueText_;
  COLORREF cueColor_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
};

}  // namespace SOUI
