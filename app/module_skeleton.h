// The page a module shows until its own page is built: it takes the files of its module's
// types (dropped on its drop area "win_dropall" or imported otherwise) into a plain list,
// refuses the rest ("不支持该文件格式") and files already listed ("已存在重复文件"), and is
// otherwise idle: it never refuses a switch or a close. Every page skeleton shares the layout
// "LAYOUT:part_module_skeleton".
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/file_drop_handler.h"
#include "app/module_part.h"

class SDlgMain;

class CModulePageSkeleton : public IModulePart, public IFileDropHandler {
 public:
  // accepts: whether the module takes a file (by its path).
  CModulePageSkeleton(SDlgMain* host, SOUI::SCtrlPart* part, int moduleId,
                      std::function<bool(const std::wstring&)> accepts);

  // ISCtrlPartHandler
  void OnPartInit() override;
  void OnPartCommand(UINT notifyCode, UINT id, HWND control) override {}
  LRESULT OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) override { return 0; }
  void OnPartCopyData(HWND sender, COPYDATASTRUCT* data) override {}

  // IModulePart
  void RefreshOutputDir(bool changed) override {}
  bool OnActivate(int moduleId, int flag) override { return true; }
  bool StopAll() override { return true; }
  bool ConfirmSwitch(std::wstring targetTitle) override { return true; }
  void RefreshListState() override;

  // ILoadingFilePart
  void LoadFiles(std::vector<std::wstring> paths) override;

  // IFileDropHandler: drops on the page's drop area import into this module.
  void OnDropFiles(HDROP drop) override;
  void OnDragEnter(IDataObject* data, DWORD keyState, POINTL point) override;
  void OnDragLeave() override;

  int GetModuleId() const { return moduleId_; }
  // The listed files (a copy; the import worker appends under the same lock).
  std::vector<std::wstring> GetFiles() const;

 protected:
  SDlgMain* mainWnd_;
  int moduleId_;
  std::function<bool(const std::wstring&)> accepts_;
  mutable std::mutex rowsMutex_;
  std::vector<std::wstring> rows_;
  std::atomic<bool> initialised_{false};
  size_t shownRows_ = 0;  // rows already in the list window (UI thread)
  bool dropRegistered_ = false;
};

// The skeleton of a module id, with the file types that module takes.
IModulePart* CreateModuleSkeleton(int moduleId, SDlgMain* host, SOUI::SCtrlPart* part);
