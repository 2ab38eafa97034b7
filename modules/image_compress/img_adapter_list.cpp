#include "modules/image_compress/img_adapter_list.h"

#include "app/module_row.h"
#include "app/module_row_adapter.h"
#include "core/ui_hooks.h"
#include "platform/soui/controls/sitem_panel.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/srect.h"
#include "ui/tooltips.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

// The image list's names of the shared state cells.
const RowStatusCellNames kImgCellNames{L"win_image_state", L"winStatus",     L"img_state",
                                       L"item_txt_status", L"win_imgprogress", L"imgprogress",
                                       L"btn_lvstart",     L"btn_lvopenfiledir", L"btn_lvremove"};

// An item's state and button mode as the shared row states and phases; -1 for a state no row
// has (its panel is then left as it was).
int RowStateOf(int itemState) {
  switch (itemState) {
    case kImgItemWaiting: return kRowIdle;
    case kImgItemQueued: return kRowRunning;
    case kImgItemFailed: return kRowFailed;
    case kImgItemDone: return kRowDone;
    default: return -1;
  }
}
int RowPhaseOf(int buttonMode) {
  switch (buttonMode) {
    case kImgButtonStart: return kPhaseIdle;
    case kImgButtonCancel: return kPhaseActive;
    default: return kPhaseFinished;
  }
}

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

  ModuleRowStatus status;
  status.state = RowStateOf(row.state);
  status.phase = RowPhaseOf(row.buttonMode);
  status.progress = row.progress ? row.progress->load() : 0;  // shared with the running conversion: read once
  status.errorCode = row.errorCode;
  status.errorText = row.errorText;
  FillRowStatusCells(*item, status, L"116,4", kImgCellNames);
  for (const wchar_t* button : {kImgCellNames.start, kImgCellNames.open, kImgCellNames.remove})
    if (SWindow* b = item->FindChildByName(button)) b->SetUserData(static_cast<ULONG_PTR>(position));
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
