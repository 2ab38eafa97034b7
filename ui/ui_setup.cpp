/*
 * Registers the UI controls, installs tooltips, and hooks core text translation and message boxes
 * into the application singleton; without it, texts pass through untranslated and boxes return 0.
 */
#include "ui/ui_setup.h"

#include "core/ui_hooks.h"
#include "platform/soui/sapp.h"
#include "ui/controls/ctrl_register.h"
#include "ui/dlg_tip_china.h"
#include "ui/tooltips.h"

using namespace SOUI;

void InitUiLayer(SApplication& app) {
  RegisterUiControls(app);
  SMgrTooltip::Install();

  SetTranslateHook([](const SStringW& text, const SStringW& context) {
    SApplication* a = SApplication::getSingletonPtr();
    return a ? a->tr(text, context) : text;
  });
  SetTipBoxHook([](const TipBoxRequest& request) -> int {
    if (!SApplication::getSingletonPtr()) return 0;
    SDlgTipChina box(request.title, request.okText, request.noText);
    for (const SStringW& line : request.lines) box.AddLine(line);
    // An ownerless request takes its owner from the modal dialog stack.
    const HWND owner = request.owner ? request.owner : CModalDlgStack::Instance()->GetOwnerWindow();
    return static_cast<int>(box.ShowModal(owner));
  });
}
