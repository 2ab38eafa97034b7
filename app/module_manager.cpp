/*
 * Implements the module registry. GetPage makes a module's page on its first request through
 * CreateModulePage, on the part window that PartName names, and caches it in pages. SwitchModule
 * gets the target page before it asks the current one, so a page that cannot be made leaves
 * everything unchanged. On a switch, the old part window leaves the host and the new one is added,
 * given its page and sent WM_INITDIALOG. The usage field "function_module" is then set, and
 * UM_MODULE_SWITCHED is posted to the host window.
 */
#include "app/module_manager.h"

#include <algorithm>
#include <iterator>

#include "app/app_messages.h"
#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "core/ui_hooks.h"
#include "online/stat_fields.h"
#include "platform/win32/message.h"

using namespace SOUI;

// Home and every unknown id fall through to "首页". The chosen literal is translated afterwards, in
// context "text".
std::wstring GetModuleTitle(int moduleId) {
  const wchar_t* title = L"首页";
  switch (moduleId) {
    case kModuleImageCompress: title = L"图片压缩"; break;
    case kModuleVideoCompress: title = L"视频压缩"; break;
    case kModulePdfCompress: title = L"PDF压缩"; break;
    case kModulePdfToImage: title = L"PDF转图片"; break;
    case kModuleImageToPdf: title = L"图片转PDF"; break;
    default: break;
  }
  return TranslateText(title, L"text").ToStd();
}

namespace {

// GetPage calls this only for ids found in kModuleIds.
const wchar_t* PartName(int moduleId) {
  switch (moduleId) {
    case kModuleImageCompress: return L"part_image";
    case kModuleVideoCompress: return L"part_video";
    case kModulePdfCompress: return L"part_pdf";
    case kModulePdfToImage: return L"part_pdf2image";
    case kModuleImageToPdf: return L"part_image2pdf";
    default: return L"";
  }
}

}  // namespace

CModuleManager::CModuleManager(SDlgMain* mainWnd) : host(mainWnd) {
  // A module missing from this map is recorded with an empty "function_module". The home page
  // always records an empty one.
  statisticsNames = {{kModuleVideoCompress, L"Video_compression"},
                     {kModuleImageCompress, L"Image_compression"},
                     {kModulePdfCompress, L"PDF_compression"},
                     {kModulePdfToImage, L"PDF_image"},
                     {kModuleImageToPdf, L"image_PDF"}};
}

IModulePart* CModuleManager::GetPage(int moduleId) {
  if (const auto it = pages.find(moduleId); it != pages.end()) return it->second;
  // Unknown ids get null and nothing is cached.
  if (std::find(std::begin(kModuleIds), std::end(kModuleIds), moduleId) == std::end(kModuleIds)) return nullptr;
  // Without a host, the page is made with a null part, and SwitchModule then skips every
  // part-window step.
  SCtrlPart* part = host ? host->FindChildByName2<SCtrlPart>(PartName(moduleId)) : nullptr;
  IModulePart* page = CreateModulePage(moduleId, host, part);
  // Only a page that was made is cached, so a failed creation is tried again on the next request.
  if (page) pages[moduleId] = page;
  return page;
}

bool CModuleManager::SwitchModule(int moduleId, bool leaveAgreed) {
  // The new page first: when it cannot be had (its factory said why), the current page is not
  // asked and keeps its list, its part window and with it its messages.
  IModulePart* const page = moduleId == kModuleHome ? nullptr : GetPage(moduleId);
  if (moduleId != kModuleHome && !page) return false;
  if (current) {
    // With leaveAgreed, the question is skipped, but the old part window is still removed.
    if (!leaveAgreed && !current->ConfirmSwitch(GetModuleTitle(moduleId))) return false;
    if (host && current->part) host->RemovePartWindow(current->part);
  }
  // Cleared before the home branch, so the home page leaves no current page.
  current = nullptr;
  if (moduleId == kModuleHome) {
    FillStatTriggerFields()[L"function_module"] = L"";
    currentId = kModuleHome;
    return true;
  }
  current = page;
  if (page->part) {
    if (host) host->GetPartWindows().push_back(page->part);
    // The handler is set before WM_INITDIALOG is sent, so the new page is the one that receives
    // it.
    page->part->SetHandler(page);
    page->part->SSendMessage(WM_INITDIALOG, 0, 0);
  }
  const auto name = statisticsNames.find(moduleId);
  FillStatTriggerFields()[L"function_module"] = name == statisticsNames.end() ? L"" : name->second;
  currentId = moduleId;
  // Posted, not sent, so it is handled after SwitchModule returns. It is skipped while the host
  // has no window.
  if (host && host->m_hWnd) PostMessageW(host->m_hWnd, UM_MODULE_SWITCHED, 0, 0);
  return true;
}
