#include "modules/image_compress/img_adapter_list.h"

#include "core/ui_hooks.h"
#include "platform/soui/controls/sitem_panel.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/srect.h"
#include "ui/tooltips.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

const ImgRowLook kWaiting{L"arrow", false, L"", L"14", L"0", L"ft-wryh-13--ct-1779E2", false, L"0",
                          L"list_progress_bar_pos1", false, true};
const ImgRowLook kQueued{L"arrow", false, L"", L"10", L"0", L"ft-wryh-13--ct-333333", true, L"4",
                         L"list_progress_bar_pos1", false, false};
const ImgRowLook kFailed{L"hand", true, L"list_icon_fail", L"10", L"4", L"ft-wryh-13--ct-F73838", true, L"4",
                         L"list_progress_bar_pos2", false, true};
const ImgRowLook kDone{L"arrow", true, L"list_icon_success", L"10", L"4", L"ft-wryh-13--ct-08AF62", true, L"4",
                       L"list_progress_bar_pos1", true, true};

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

// The row of a row button: the user data the adapter gave it.
int RowOf(EventArgs* evt) {
  auto* sender = evt ? sobj_cast<SWindow>(evt->sender) : nullptr;
  return sender ? static_cast<int>(static_cast<LONG_PTR>(sender->GetUserData())) : -1;
}

// A text and the same tooltip.
void SetTextAndTip(SWindow* w, const SStringW& text) {
  if (!w) return;
  w->SetWindowText(text);
  w->SetToolTipText(text);
}

}  // namespace

const ImgRowLook* ImgRowLookOf(int state) {
  switch (state) {
    case kImgItemWaiting: return &kWaiting;
    case kImgItemQueued: return &kQueued;
    case kImgItemFailed: return &kFailed;
    case kImgItemDone: return &kDone;
    default: return nullptr;
  }
}

const wchar_t* ImgActionSkinOf(int mode) {
  switch (mode) {
    case kImgButtonRerun: return L"list_btn_rerun";
    case kImgButtonCancel: return L"list_btn_cancel";
    case kImgButtonStart: return L"list_btn_start";
    default: return nullptr;
  }
}

int CiAdapterList::getCount() { return items_ ? static_cast<int>(items_->GetCount()) : 0; }

SStringW CiAdapterList::GetColumnName(int column) const {
  SStringW name;
  name.Format(L"col%d", column);
  return name;
}

void CiAdapterList::getView(int position, SItemPanel* item, pugi::xml_node xmlTemplate) {
  if (!item) return;
  if (item->GetChildrenCount() == 0) {
    item->InitFromXml(xmlTemplate);
    // Bound once per panel: panels are recycled between rows, the row travels as user data.
    auto bind = [&](const wchar_t* name, bool (CiAdapterList::*handler)(EventArgs*)) {
      if (SWindow* b = item->FindChildByName(name))
        b->SubscribeEvent(EventCmd::EventID, Subscriber([this, handler](EventArgs* e) { return (this->*handler)(e); }));
    };
    bind(L"btn_lvstart", &CiAdapterList::OnBtnAction);
    bind(L"btn_lvopenfiledir", &CiAdapterList::OnBtnOpenDir);
    bind(L"btn_lvremove", &CiAdapterList::OnBtnRemove);
  }
  const CiImgItem row = items_ ? items_->GetAt(static_cast<std::uint64_t>(position)) : CiImgItem();
  item->SetUserData(static_cast<ULONG_PTR>(position));

  SWindow* name = item->FindChildByName(L"imgname");
  SWindow* size = item->FindChildByName(L"imgsize");
  SWindow* zipSize = item->FindChildByName(L"zipsize");
  SWindow* resolution = item->FindChildByName(L"imgresolute");
  SWindow* stateRow = item->FindChildByName(L"win_image_state");
  SWindow* status = item->FindChildByName(L"winStatus");
  SWindow* icon = item->FindChildByName(L"img_state");
  SWindow* text = item->FindChildByName(L"item_txt_status");
  SWindow* progressRow = item->FindChildByName(L"win_imgprogress");
  auto* progress = item->FindChildByName2<SProgress>(L"imgprogress");
  SWindow* action = item->FindChildByName(L"btn_lvstart");
  SWindow* open = item->FindChildByName(L"btn_lvopenfiledir");
  SWindow* remove = item->FindChildByName(L"btn_lvremove");

  if (name && tooltip_ && tipManager_) tipManager_->SetWindowTip(name, tooltip_);
  if (name) {
    if (!row.name.empty()) {
      // A panel built just now is laid out after this call; its next fill shortens the name.
      const bool laidOut = RectWidth(name->GetClientRect()) > 0;
      name->SetWindowText(laidOut ? EllipsizeTextToWidth(row.name, name) : SStringW(row.name));
      name->SetToolTipText(row.path);
    } else {
      SetTextAndTip(name, Tr(L"无"));
    }
  }
  SetTextAndTip(size, row.sizeText.empty() ? SStringW(L"loading...") : SStringW(row.sizeText));
  if (zipSize) zipSize->SetWindowText(row.outputSize == 0 ? SStringW(L" --") : SStringW(row.outputSizeText));
  SetTextAndTip(resolution, row.resolutionText.empty() ? SStringW(L"loading...") : SStringW(row.resolutionText));

  // Shared with the running conversion: read once.
  const int percent = row.progress ? row.progress->load() : 0;
  if (progress) {
    progress->SetValue(percent);
    progress->SetAttribute(L"size", L"116,4");
  }
  if (action) {
    if (const wchar_t* skin = ImgActionSkinOf(row.buttonMode)) {
      action->SetAttribute(L"skin", skin);
      action->EnableWindow(TRUE, TRUE);
    }
    action->SetUserData(static_cast<ULONG_PTR>(position));
  }
  if (open) open->SetUserData(static_cast<ULONG_PTR>(position));
  if (remove) remove->SetUserData(static_cast<ULONG_PTR>(position));

  const ImgRowLook* look = ImgRowLookOf(row.state);
  if (!look) return;
  if (status) {
    SStringW tip;
    if (row.state == kImgItemFailed) tip.Format(Tr(L"错误代码：%d\r\n错误信息：%s").c_str(), row.errorCode, row.errorText.c_str());
    status->SetToolTipText(tip);
    status->SetAttribute(L"cursor", look->cursor);
  }
  if (icon) {
    icon->SetVisible(look->iconShown);
    if (look->iconShown) icon->SetAttribute(L"skin", look->iconSkin);
  }
  if (stateRow) stateRow->SetAttribute(L"extend_top", look->stateTop);
  if (text) {
    SStringW shown;
    if (row.state == kImgItemWaiting) shown = Tr(L"待处理");
    else if (row.state == kImgItemFailed) shown = Tr(L"失败");
    else shown.Format(L"%d %%", percent);
    text->SetWindowText(shown);
    text->SetAttribute(L"extend_left", look->textLeft);
    text->SetAttribute(L"class", look->textClass);
  }
  if (progressRow) {
    progressRow->SetVisible(look->progressShown);
    progressRow->SetAttribute(L"extend_top", look->progressTop);
  }
  if (progress) progress->SetAttribute(L"posSkin", look->progressSkin);
  if (open) open->EnableWindow(look->openEnabled, TRUE);
  if (remove) remove->EnableWindow(look->removeEnabled, TRUE);
  item->RequestRelayout();
}

bool CiAdapterList::OnBtnAction(EventArgs* evt) {
  if (!items_ || !listener_) return false;
  const int row = RowOf(evt);
  if (row >= 0 && static_cast<std::size_t>(row) < items_->GetCount()) {
    const CiImgItem item = items_->GetAt(static_cast<std::uint64_t>(row));
    const int mode = listener_->OnItemAction(row, item.path, item.buttonMode);
    items_->SetButtonModeAt(static_cast<std::uint64_t>(row), mode);
  }
  notifyDataSetChanged();
  return true;
}

bool CiAdapterList::OnBtnRemove(EventArgs* evt) {
  if (!items_) return true;
  if (!listener_ || !listener_->OnItemRemove(RowOf(evt))) return false;
  notifyDataSetChanged();
  return true;
}

bool CiAdapterList::OnBtnOpenDir(EventArgs* evt) {
  if (!listener_) return false;
  listener_->OnItemOpenDir(RowOf(evt));
  return true;
}
