// The program-wide settings: "config.ini" of the data folder, section "PUBLIC". The flags are
// written on the UI thread and read by the mission workers too, so they are atomics.
#pragma once

#include <atomic>

#include "core/file_ini.h"

// Name of the optional output sub-folder (when doneCreatDir is set).
inline constexpr wchar_t kProductTitle[] = L"Tamblevort PDF File Compressor";

class GlobalSetting : public CFileIni {
 public:
  // The one object, created on the first call (any thread) with the values below, bound to
  // the data folder's "config.ini", which is created empty when missing.
  static GlobalSetting& Instance();

  // Reads the three keys of "PUBLIC" (start-up).
  void Load();
  // Writes the three keys of "PUBLIC" with the current values (the settings dialog's OK).
  void Save();

  std::atomic<bool> doneOpenFile{true};
  std::atomic<bool> doneCreatDir{false};  // results go into a sub-folder named kProductTitle
  std::atomic<bool> videoHw{true};        // hardware video encoders may be used

 private:
  GlobalSetting() = default;
};
