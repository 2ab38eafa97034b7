// The program's text inputs.
//
// "edit2" (SCtrlEditEx): the single-line input of the option panels and dialogs, the toolkit's
// edit with an end of editing: it gives up the focus when the user presses the left button
// anywhere outside it (on any window of its host's message loop; the press then goes on to its
// target) or presses its "accel" key, and it raises SEvtEditStateChanged
// ("on_richedit_edit_end") each time it gains (true) or loses (false) the focus, so that a page
// can check the typed value when editing ends. While focused it shows the checked state; while
// disabled its cue text is drawn at 70 % of the cue colour's opacity.
//
// "chatedit" (SChatEdit): the toolkit's rich edit with link notifications switched on. It
// knows the event "on_chatedit_key_return", which nothing raises.
#pragma once

#include "platform/soui/controls/sedit.h"
#include "platform/soui/smsgloop.h"

namespace SOUI {

class SEvtEditStateChanged : public EventArgs {
  SOUI_EVENT_CLASS(SEvtEditStateChanged, EVT_EXTERNAL_BEGIN + 11, L"on_richedit_edit_end")
 public:
  bool bFocused = false;  // true: editing starts; false: it ends
};

class SCtrlEditEx : public SEdit, public IMessageFilter {
  SOUI_CLASS_NAME(SCtrlEditEx, SEdit, L"edit2", Window)
 public:
  SCtrlEditEx();
  ~SCtrlEditEx() override;
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SEdit::SetAttribute;

  bool IsEditing() const { return focused_; }
  // The accelerator key: gives up the focus.
  void OnAccelerator() override;
  // A left press outside the edit ends editing; never consumes the message.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnPaint(SRenderTarget& rt) override;
  void OnDestroy() override;

 private:
  void OnFocusChanged(bool focused);
  void StopFiltering();

  bool focused_ = false;
  UINT accelVk_ = 0, accelMods_ = 0;
  SMessageLoop* filterLoop_ = nullptr;  // the loop this edit filters while focused
};

class SChatEdit : public SRichEdit {
  SOUI_CLASS_NAME(SChatEdit, SRichEdit, L"chatedit", Window)
 public:
  static constexpr int kKeyReturnEventId = EVT_EXTERNAL_BEGIN + 500;
  SChatEdit();
};

}  // namespace SOUI
