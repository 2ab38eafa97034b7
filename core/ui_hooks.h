// Hooks through which core services reach the user interface, which lives in a higher layer.
// Until the UI layer installs them, translation returns the source text and no box is shown.
#pragma once

#include <functional>
#include <vector>

#include "platform/soui/sstring.h"
#include "platform/win32/types.h"

// Translates a source text within a context (the program's texts use the context "text").
using TranslateHook = std::function<SOUI::SStringW(const SOUI::SStringW& text, const SOUI::SStringW& context)>;
void SetTranslateHook(TranslateHook hook);
SOUI::SStringW TranslateText(const SOUI::SStringW& text, const SOUI::SStringW& context = L"text");

// The program's general message box: title, text lines, OK and No button texts, all already
// translated; the box is modal over the owner the modal-dialog stack gives. The result is the
// box's end code (0 when no box could be shown).
struct TipBoxRequest {
  HWND owner = nullptr;
  SOUI::SStringW title;
  std::vector<SOUI::SStringW> lines;
  SOUI::SStringW okText;
  SOUI::SStringW noText;
};
using TipBoxHook = std::function<int(const TipBoxRequest& request)>;
void SetTipBoxHook(TipBoxHook hook);
int ShowTipBox(const TipBoxRequest& request);
