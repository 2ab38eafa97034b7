// The output-folder checks of ResolveOutputDir without the user and the machine's drives: free
// space by the longest matching root of a table, fixed drives as listed, and prompts that answer
// as told and record what they were asked.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/output_dir.h"

namespace qxtest {

class FakeDrives : public IDriveSpace {
 public:
  ULONGLONG FreeSpace(const std::wstring& path) override {
    ULONGLONG found = 0;
    size_t best = 0;
    for (const auto& [root, bytes] : space) {
      if (path.rfind(root, 0) == 0 && root.size() >= best) {
        best = root.size();
        found = bytes;
      }
    }
    return found;
  }
  std::vector<std::wstring> FixedDrives() override { return drives; }

  std::map<std::wstring, ULONGLONG> space;  // root -> free bytes
  std::vector<std::wstring> drives;
};

class ScriptedPrompts : public IUIShareCustom {
 public:
  bool AskCannotCreate(std::wstring folder) override {
    asked.push_back(L"cannot create " + folder);
    return cannotCreateAnswer;
  }
  int AskLowSpace(std::wstring folder) override {
    asked.push_back(L"low space " + folder);
    return lowSpaceAnswer;
  }
  void ShowCannotWrite(std::wstring folder) override { asked.push_back(L"cannot write " + folder); }

  bool cannotCreateAnswer = true;
  int lowSpaceAnswer = 0;
  std::vector<std::wstring> asked;
};

}  // namespace qxtest
