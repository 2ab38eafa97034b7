// Registration scripts and the registrar that runs them in either direction.
//
// A script is a tree of keys below a root. Registering creates every key, sets its default
// value and its named values; a ForceRemove key is first deleted with everything below it.
// Unregistering walks the same tree: a ForceRemove key goes with everything below it, a
// NoRemove key stays (only its listed subkeys are visited), and any other key loses its
// listed named values and is deleted when no subkey is left in it. Texts may hold
// "%NAME%" replacements (names compare without regard to case; "%%" is a percent sign).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/com_base.h"
#include "platform/shell/registry.h"

enum class RegKeyMode { kNormal, kNoRemove, kForceRemove };

struct RegScriptValue {
  std::wstring name;
  std::wstring value;
};

struct RegScriptKey {
  RegKeyMode mode = RegKeyMode::kNormal;
  std::wstring name;
  std::optional<std::wstring> defaultValue;
  std::vector<RegScriptValue> values;
  std::vector<RegScriptKey> subkeys;
};

// Script building: RegKey(mode, name, default value, subkeys, named values).
RegScriptKey RegKey(RegKeyMode mode, std::wstring name,
                    std::optional<std::wstring> defaultValue = std::nullopt,
                    std::vector<RegScriptKey> subkeys = {}, std::vector<RegScriptValue> values = {});

struct RegScriptRoot {
  HKEY root = nullptr;
  std::vector<RegScriptKey> keys;
};

using RegScript = std::vector<RegScriptRoot>;

// A type library as the registry knows it: its identity, the folder-independent file that
// holds it and the interfaces it describes (all dual, marshalled through the library).
struct TypeLibInterface {
  IID iid;
  std::wstring name;
};

struct TypeLibraryInfo {
  GUID libid;
  std::wstring name;
  WORD majorVersion = 1;
  WORD minorVersion = 0;
  LCID locale = 0;
  std::vector<TypeLibInterface> interfaces;
};

// The keys that registering a type library held by modulePath writes.
RegScript TypeLibraryScript(const TypeLibraryInfo& library, const std::wstring& modulePath);

class CRegistrar {
 public:
  void AddReplacement(const std::wstring& name, const std::wstring& value);
  // In per-user mode the script's HKEY_CLASSES_ROOT stands for
  // HKEY_CURRENT_USER\Software\Classes.
  void SetPerUser(bool perUser) { perUser_ = perUser; }

  HRESULT Register(const RegScript& script);
  HRESULT Unregister(const RegScript& script);

 private:
  bool Expand(const std::wstring& text, std::wstring* out) const;
  // A single key name after replacements (no separator, not empty).
  bool ExpandKeyName(const std::wstring& text, std::wstring* name) const;
  // Deletes a subkey with everything below it; a missing one is no failure.
  HRESULT DeleteTree(HKEY parent, const std::wstring& name) const;
  HRESULT OpenRoot(HKEY root, bool create, CRegKey* key, bool* missing) const;
  HRESULT RegisterKey(HKEY parent, const RegScriptKey& key);
  HRESULT UnregisterKey(HKEY parent, const RegScriptKey& key);

  std::vector<std::pair<std::wstring, std::wstring>> replacements_;
  bool perUser_ = false;
};
