// A file-backed registry with the three roots the shell extensions use. Each root is one
// key tree stored as a text file in the registry folder (QXPDF_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/QXPDFCompressor/registry, else ~/.config/QXPDFCompressor/registry):
// HKCR.reg, HKCU.reg and HKLM.reg. Key and value names compare without regard to case and
// keep the case they were created with; values are strings. Every change loads the root,
// applies itself and writes the file back through a temporary file and a rename, under an
// exclusive lock, so several processes may register at once.
#pragma once

#include <filesystem>
#include <string>

#include "platform/win32/types.h"

using PHKEY = HKEY*;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));

// The folder that holds the roots' files (not created by this call); empty when neither
// the variable nor a home folder is known.
std::filesystem::path GetRegistryFolder();

// One open key. Operations on a key that was deleted meanwhile give ERROR_KEY_DELETED.
class CRegKey {
 public:
  CRegKey() = default;
  ~CRegKey();
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;
  CRegKey(CRegKey&& other) noexcept;
  CRegKey& operator=(CRegKey&& other) noexcept;

  // Opens subKey below parent (a root or an open key), creating every missing level.
  // An empty subKey opens parent itself.
  LSTATUS Create(HKEY parent, const std::wstring& subKey);
  // Opens an existing key: ERROR_FILE_NOT_FOUND when it is missing.
  LSTATUS Open(HKEY parent, const std::wstring& subKey);
  void Close();
  HKEY Handle() const { return key_; }
  operator HKEY() const { return key_; }

  // An empty value name stands for the key's default value.
  LSTATUS SetStringValue(const std::wstring& valueName, const std::wstring& value);
  LSTATUS QueryStringValue(const std::wstring& valueName, std::wstring* value) const;
  LSTATUS DeleteValue(const std::wstring& valueName);
  // Deletes a direct subkey that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise).
  LSTATUS DeleteSubKey(const std::wstring& name);
  // Deletes a subkey (a path is allowed) with everything below it.
  LSTATUS RecurseDeleteKey(const std::wstring& name);
  // The index-th direct subkey in name order; ERROR_NO_MORE_ITEMS past the last one.
  LSTATUS EnumKey(DWORD index, std::wstring* name) const;
  LSTATUS QuerySubKeyCount(DWORD* count) const;

 private:
  HKEY key_ = nullptr;
};

// The whole tree of a root as the text its file holds: a "[path]" line per key in name
// order, each followed by its values ("@" for the default one). Empty when the root holds
// nothing.
std::wstring RegExportHive(HKEY root);
