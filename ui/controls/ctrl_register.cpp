/*
 * Registers the program's own window classes and one skin class with the application's factories.
 * Each registration counts 1 when the factory takes it and 0 when it does not, and the counts are
 * summed.
 */
#include "ui/controls/ctrl_register.h"

#include "online/wke_webkit.h"
#include "platform/soui/sapp.h"
#include "ui/controls/combobox_ex.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/gif_player.h"
#include "ui/controls/icon_ex.h"
#include "ui/controls/image_wnd_ex.h"
#include "ui/controls/skin_gif.h"
#include "ui/controls/stars_rating.h"
#include "ui/controls/switch_control.h"
#include "ui/ctrl_part.h"
#include "ui/header_ctrl_ex.h"
#include "ui/mc_listview_ex.h"

namespace SOUI {

namespace {
// Turns the factory's answer into 1 or 0, so that RegisterUiControls can add the results up.
template <class T>
int AddWindow(SApplication& app) {
  return app.RegisterWindowClass<T>() ? 1 : 0;
}
template <class T>
int AddSkin(SApplication& app) {
  return app.RegisterSkinClass<T>() ? 1 : 0;
}
}  // namespace

// Makes sixteen calls, so the result lies between 0 and 16. A registration that the factory
// refuses adds nothing, and the calls after it still run.
int RegisterUiControls(SApplication& app) {
  int taken = 0;
  taken += AddWindow<SMCListViewEx>(app);
  taken += AddWindow<SHeaderCtrlEx>(app);
  taken += AddWindow<SCtrlPart>(app);
  taken += AddWindow<SCaptionEx>(app);
  taken += AddWindow<SCtrlHeaderCtrl>(app);
  taken += AddWindow<SCtrlIConEx>(app);
  taken += AddWindow<SWkeWebkit>(app);
  taken += AddWindow<SImageWndEx>(app);
  taken += AddWindow<SComboBoxEx>(app);
  taken += AddWindow<SListBoxEx>(app);
  taken += AddWindow<SGifPlayer>(app);
  taken += AddSkin<SSkinGif>(app);
  taken += AddWindow<SWitchControl>(app);
  taken += AddWindow<SChatEdit>(app);
  taken += AddWindow<SCtrlEditEx>(app);
  taken += AddWindow<SStarsRating>(app);
  return taken;
}

}  // namespace SOUI
