/*
 * Tracks the open modal entries in start order and the owner windows they disable. Pop drops an
 * entry with every later one and recalls them, owners are enabled again only once nothing is open,
 * and GetOwnerWindow searches both lists newest first.
 */
#include "ui/modal_dlg_stack.h"

#include <algorithm>

#include "platform/win32/window.h"

// Built once on the first call and never deleted.
CModalDlgStack* CModalDlgStack::Instance() {
  static CModalDlgStack* instance = new CModalDlgStack();
  return instance;
}

int CModalDlgStack::Push(IDlgRecall* entry) {
  if (entry) open_.push_back(entry);
  // This runs even for a null entry, disabling every owner again while anything is open.
  if (!open_.empty())
    for (HWND w : owners_) ::EnableWindow(w, FALSE);
  return 101;
}

int CModalDlgStack::Pop(IDlgRecall* entry) {
  if (!entry) return 100;
  const auto it = std::find(open_.begin(), open_.end(), entry);
  if (it == open_.end()) return 100;
  // Example: with A, B, C open, Pop(A) copies B and C, empties the list, then recalls C before B.
  const std::vector<IDlgRecall*> later(it + 1, open_.end());
  open_.erase(it, open_.end());
  // A recalled dialog ends its own run; the Pop that its end triggers finds nothing.
  for (auto r = later.rbegin(); r != later.rend(); ++r)
    if (::IsWindow((*r)->GetRecallWindow())) (*r)->Recall();
  if (open_.empty())
    for (HWND w : owners_) ::EnableWindow(w, TRUE);
  return 100;
}

HWND CModalDlgStack::GetOwnerWindow() const {
  auto usable = [](HWND w) { return ::IsWindowVisible(w) && !::IsIconic(w); };
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    const HWND w = (*it)->GetRecallWindow();
    if (w && usable(w)) return w;
  }
  for (auto it = owners_.rbegin(); it != owners_.rend(); ++it)
    if (usable(*it)) return *it;
  return ::GetDesktopWindow();
}

void CModalDlgStack::AddOwnerWindow(HWND window) {
  if (std::find(owners_.begin(), owners_.end(), window) != owners_.end()) return;
  owners_.push_back(window);
  if (!open_.empty()) ::EnableWindow(window, FALSE);
}

bool CModalDlgStack::KeepsDisabled(HWND window) const {
  return !open_.empty() && std::find(owners_.begin(), owners_.end(), window) != owners_.end();
}
