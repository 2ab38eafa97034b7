/*
 * Collects the file paths a module page accepts and shows them as a plain list. LoadFiles gives
 * RunLoadSteps two callbacks: addRow filters each path with the module's acceptor and appends it
 * to rows_ under rowsMutex_ unless the same path is listed, and hasRows reports whether anything
 * is listed. RefreshListState reads a copy of the paths and creates row windows only for paths
 * beyond shownRows_, so rows already drawn stay; it also switches the empty view and the count
 * text. OnPartInit sets initialised_, which LoadFiles reads to decide notifyRows.
 */
#include "app/module_skeleton.h"

#include <algorithm>
#include <cwctype>

#include "app/dlg_main.h"
#include "app/file_types.h"
#include "app/import_walker.h"
#include "app/module_ids.h"
#include "app/module_manager.h"
#include "core/path_util.h"
#include "core/ui_hooks.h"
#include "core/text_util.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/fileapi.h"

using namespace SOUI;

namespace {

// Lower-cases the extension one character at a time, so an upper-case extension matches the
// lower-case entries of the lists below.
std::wstring LowerExtension(const std::wstring& path) {
  std::wstring ext = GetExtension(path);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext;
}

// True when the lower-cased extension equals one entry exactly; the entries carry no dot.
bool HasExtension(const std::wstring& path, std::initializer_list<const wchar_t*> list) {
  const std::wstring ext = LowerExtension(path);
  return std::any_of(list.begin(), list.end(), [&](const wchar_t* e) { return ext == e; });
}

// Both PDF modules share IsPdfFile and video compression has its own check. Image-to-PDF takes
// seven image extensions. Every other id takes a wider image list that adds webp, heic and ico.
std::function<bool(const std::wstring&)> AcceptorOf(int moduleId) {
  switch (moduleId) {
    case kModulePdfCompress:
    case kModulePdfToImage:
      return IsPdfFile;
    case kModuleVideoCompress:
      return IsSupportedInputVideo;
    case kModuleImageToPdf:
      return [](const std::wstring& p) { return HasExtension(p, {L"jpg", L"jpeg", L"png", L"bmp", L"tif", L"tiff", L"gif"}); };
    default:
      return [](const std::wstring& p) {
        return HasExtension(p, {L"jpg", L"jpeg", L"png", L"bmp", L"gif", L"tif", L"tiff", L"webp", L"heic", L"ico"});
      };
  }
}

}  // namespace

// accepts may be empty; addRow then refuses every file as unsupported.
CModulePageSkeleton::CModulePageSkeleton(SDlgMain* host, SCtrlPart* part, int moduleId,
                                         std::function<bool(const std::wstring&)> accepts)
    : IModulePart(host, part), mainWnd_(host), moduleId_(moduleId), accepts_(std::move(accepts)) {}

void CModulePageSkeleton::OnPartInit() {
  if (!part) return;
  // The flag keeps a repeated OnPartInit from registering a second drop handler.
  if (!dropRegistered_) {
    dropRegistered_ = true;
    // A module's own layout has no skeleton drop area: the whole page takes the drops then.
    SWindow* area = FindChildByName(L"win_dropall");
    RegisterFileDropHandler(area ? area : part, this);
  }
  if (SWindow* title = FindChildByName(L"txt_page_title")) title->SetWindowText(GetModuleTitle(moduleId_));
  // Atomic because LoadFiles may read it on the import worker; files loaded before this point pass
  // notifyRows false.
  initialised_ = true;
  // Called qualified so a derived class's override does not run here; files taken before init are
  // drawn now.
  CModulePageSkeleton::RefreshListState();
}

void CModulePageSkeleton::RefreshListState() {
  if (!part) return;
  const std::vector<std::wstring> files = GetFiles();
  SWindow* list = FindChildByName(L"list_rows");
  if (list) {
    // rows_ only grows, so windows already made still match their paths. For example, with 3 shown
    // and 5 listed, only rows 3 and 4 are created.
    for (; shownRows_ < files.size(); ++shownRows_) {
      SWindow* row = list->CreateChildrenFromXml(L"<window class=\"cls_skeleton_row\"><text class=\"cls_skeleton_row_name\"/>"
                                                 L"<text class=\"cls_skeleton_row_folder\"/></window>");
      // shownRows_ stays at the failed index, so the next refresh tries that row again.
      if (!row) break;
      row->SetUserData(shownRows_);
      if (SWindow* name = row->GetChild(0)) name->SetWindowText(PathFindFileNameW(files[shownRows_].c_str()));
      if (SWindow* folder = row->GetChild(1)) folder->SetWindowText(GetFileNamePart(files[shownRows_]));
    }
    // The list hides while empty and win_empty shows in its place.
    list->SetVisible(!files.empty(), TRUE);
    list->RequestRelayout();
    list->Invalidate();
  }
  if (SWindow* empty = FindChildByName(L"win_empty")) empty->SetVisible(files.empty(), TRUE);
  OutputDebugStringW(FormatWString(L"Module %d lists %d files\n", moduleId_, static_cast<int>(files.size())).c_str());
  if (SWindow* count = FindChildByName(L"txt_file_count")) {
    SStringW text;
    text.Format(TranslateText(L"共 %d 个文件", L"text").c_str(), static_cast<int>(files.size()));
    count->SetWindowText(text);
  }
}

void CModulePageSkeleton::LoadFiles(std::vector<std::wstring> paths) {
  LoadSteps steps;
  steps.moduleId = moduleId_;
  steps.mainWnd = mainWnd_ ? mainWnd_->m_hWnd : nullptr;
  // Captured when the load starts, not when a row is added.
  steps.notifyRows = initialised_;
  steps.addRow = [this](const std::wstring& path, std::wstring& reason) {
    // The acceptor test runs outside the lock. Only the duplicate search and the append hold
    // rowsMutex_, so the two form one step against another import.
    if (!accepts_ || !accepts_(path)) {
      reason = L"不支持该文件格式";
      return false;
    }
    std::lock_guard<std::mutex> lock(rowsMutex_);
    if (std::find(rows_.begin(), rows_.end(), path) != rows_.end()) {
      reason = L"已存在重复文件";
      return false;
    }
    rows_.push_back(path);
    return true;
  };
  steps.hasRows = [this] {
    std::lock_guard<std::mutex> lock(rowsMutex_);
    return !rows_.empty();
  };
  RunLoadSteps(paths, steps);
}

void CModulePageSkeleton::OnDropFiles(HDROP drop) {
  // Restores the idle skin, then hands the dropped paths to the main window's import for this
  // module; nothing is imported without a drop handle or main window.
  OnDragLeave();
  if (drop && mainWnd_) RequestImport(mainWnd_->m_hWnd, DragQueryFilePaths(drop), moduleId_);
}

void CModulePageSkeleton::OnDragEnter(IDataObject*, DWORD, POINTL) {
  if (SWindow* area = FindChildByName(L"win_dropall")) area->SetAttribute(L"skin", L"skin_drop_area_hot", FALSE);
}

void CModulePageSkeleton::OnDragLeave() {
  if (SWindow* area = FindChildByName(L"win_dropall")) area->SetAttribute(L"skin", L"skin_drop_area", FALSE);
}

// A copy taken under the lock, so the caller can read it while imports append.
std::vector<std::wstring> CModulePageSkeleton::GetFiles() const {
  std::lock_guard<std::mutex> lock(rowsMutex_);
  return rows_;
}

// The caller receives the new page and owns it.
IModulePart* CreateModuleSkeleton(int moduleId, SDlgMain* host, SCtrlPart* part) {
  return new CModulePageSkeleton(host, part, moduleId, AcceptorOf(moduleId));
}
