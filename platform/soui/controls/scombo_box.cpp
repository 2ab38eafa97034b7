#include "platform/soui/controls/scombo_box.h"

#include "platform/soui/sapp.h"
#include "platform/soui/sxml.h"

namespace SOUI {

SComboBox::~SComboBox() {
  CloseUp(IDCANCEL);  // takes the list back while this object still answers for it
  if (list_) list_->SetOwner(nullptr);
}

BOOL SComboBox::BuildDropDownList(pugi::xml_node node) {
  pugi::xml_node style;
  for (pugi::xml_node c : node.children())
    if (SStringW(XmlToW(c.name())).CompareNoCase(L"liststyle") == 0) style = c;
  list_.Attach(new SListBox());
  list_->SetContainer(GetContainer());
  list_->InitFromXml(style);
  list_->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
  list_->SetAttribute(L"hotTrack", L"1", TRUE);
  list_->SetOwner(this);
  list_->SetID(kDropDownListId);
  list_->SetVisible(FALSE);
  SApplication& app = SApplication::getSingleton();
  for (pugi::xml_node item : node.child("items").children("item"))
    list_->AddString(app.ResolveString(XmlAttr(item, "text")), ParseIntOr(XmlAttr(item, "icon"), -1),
                     ParseIntOr(XmlAttr(item, "data"), 0));
  if (initialSel_ != -1) SelectIndex(initialSel_);
  return TRUE;
}

BOOL SComboBox::SelectIndex(int index) {
  if (!list_ || !list_->SetCurSel(index)) return FALSE;
  OnSelectionChanged();
  return TRUE;
}

SStringW SComboBox::GetItemText(int index, BOOL raw) const { return list_ ? list_->GetText(index, raw) : SStringW(); }

int SComboBox::GetDropDownHeight() {
  const int limit = GetDropHeightLimit();
  if (!list_ || list_->GetCount() == 0) return limit;
  const RECT margin = list_->GetMargin();
  const RECT pad = list_->GetPadding();
  const int height = list_->GetItemHeight() * list_->GetCount() + margin.top + margin.bottom + pad.top + pad.bottom;
  return limit > 0 ? std::min(height, limit) : height;
}

void SComboBox::OnDropDownCreated(SDropDownWnd* dropDown) {
  SComboBase::OnDropDownCreated(dropDown);
  if (list_) list_->EnsureVisible(list_->GetCurSel());
}

int SComboBox::InsertItem(int index, const SStringW& text, int image, LPARAM data) {
  return list_ ? list_->InsertString(index, text, image, data) : -1;
}

BOOL SComboBox::DeleteItem(int index) {
  if (!list_ || !list_->DeleteString(index)) return FALSE;
  if (list_->GetCurSel() < 0) {
    SWindow::SetWindowText(SStringW());
    Invalidate();
  }
  return TRUE;
}

void SComboBox::ResetContent() {
  if (!list_) return;
  list_->DeleteAll();
  SWindow::SetWindowText(SStringW());
  Invalidate();
}

void SComboBox::OnDestroy() {
  SComboBase::OnDestroy();
  if (list_) list_->DestroyWindow();
}

}  // namespace SOUI
