/*
 * Keeps one process-wide map from window to its drop target, guarded by a mutex; registration
 * takes a reference, revoking drops it, and every lookup hands out a further reference.
 */
#include "platform/shell/drop_target.h"

#include <map>
#include <mutex>

#include "platform/win32/window.h"

namespace {

struct Registrations {
  std::mutex mu;
  std::map<HWND, IDropTarget*> targets;
};

Registrations& Regs() {
  // Never deleted, so calls made while other statics are being destroyed still find it.
  static Registrations* regs = new Registrations;
  return *regs;
}

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  auto& regs = Regs();
  std::lock_guard<std::mutex> lk(regs.mu);
  if (regs.targets.count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  regs.targets[hwnd] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  IDropTarget* target = nullptr;
  {
    auto& regs = Regs();
    std::lock_guard<std::mutex> lk(regs.mu);
    auto it = regs.targets.find(hwnd);
    if (it == regs.targets.end()) return DRAGDROP_E_NOTREGISTERED;
    target = it->second;
    regs.targets.erase(it);
  }
  // Released after the lock is dropped, so a target whose destruction calls these functions does
  // not block on the non-recursive mutex.
  target->Release();
  return S_OK;
}

IDropTarget* GetRegisteredDropTarget(HWND hwnd) {
  auto& regs = Regs();
  std::lock_guard<std::mutex> lk(regs.mu);
  auto it = regs.targets.find(hwnd);
  if (it == regs.targets.end()) return nullptr;
  it->second->AddRef();
  return it->second;
}
