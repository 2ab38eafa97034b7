// One line of debug output: local time "%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d", a blank, then
// "Type:%d,%s", written with OutputDebugStringW.
#pragma once

#include <string>

class CDebugStr {
 public:
  explicit CDebugStr(bool enabled = true) : enabled_(enabled) {}
  virtual ~CDebugStr() = default;

  void Enable(bool enabled) { enabled_ = enabled; }
  // The line as written (empty when disabled).
  std::wstring Write(int type, const std::wstring& text);

 private:
  bool enabled_;
};
