/*
 * Builds registration scripts and runs them against the registry through CRegKey. Register and
 * Unregister open each root block with OpenRoot, which can redirect HKEY_CLASSES_ROOT to the
 * per-user classes key, and then recurse through RegisterKey or UnregisterKey, stopping at the
 * first failure. Every key name, default value and value name passes through Expand, which
 * substitutes the replacements added so far, so AddReplacement calls must come before a script is
 * run. TypeLibraryScript builds one such script from a library's identity, version, locale and
 * interfaces.
 */
#include "platform/shell/registrar.h"

#include <cwchar>
#include <cwctype>

namespace {

// The class of the standard marshaller for interfaces described by a type library.
constexpr CLSID kTypeLibMarshaler{0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Compares one character at a time after towupper, so names of different lengths never match.
bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "/opt/lib/a.so" gives "/opt/lib", "/a.so" gives "/", and a name with no slash gives an empty
// folder.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return {};
  return slash == 0 ? L"/" : path.substr(0, slash);
}

}  // namespace

RegScriptKey RegKey(RegKeyMode mode, std::wstring name, std::optional<std::wstring> defaultValue,
                    std::vector<RegScriptKey> subkeys, std::vector<RegScriptValue> values) {
  RegScriptKey key;
  key.mode = mode;
  key.name = std::move(name);
  key.defaultValue = std::move(defaultValue);
  key.subkeys = std::move(subkeys);
  key.values = std::move(values);
  return key;
}

RegScript TypeLibraryScript(const TypeLibraryInfo& library, const std::wstring& modulePath) {
  // The version is written in decimal and the locale in lowercase hex without padding: version 1.2
  // and locale 0x409 give the keys "1.2" and "409".
  wchar_t version[32];
  std::swprintf(version, 32, L"%u.%u", static_cast<unsigned>(library.majorVersion),
                static_cast<unsigned>(library.minorVersion));
  wchar_t locale[16];
  std::swprintf(locale, 16, L"%x", static_cast<unsigned>(library.locale));
  const std::wstring libid = GuidToString(library.libid);

  using M = RegKeyMode;
  // The version key is ForceRemove, so registering first clears any earlier registration of that
  // version and unregistering removes it whole, while the TypeLib key itself is never deleted.
  RegScriptKey typeLib = RegKey(
      M::kNoRemove, L"TypeLib", std::nullopt,
      {RegKey(M::kNormal, libid, std::nullopt,
              {RegKey(M::kForceRemove, version, library.name,
                      {RegKey(M::kNormal, locale, std::nullopt,
                              {RegKey(M::kNormal, L"win64", modulePath)}),
                       RegKey(M::kNormal, L"FLAGS", L"0"),
                       RegKey(M::kNormal, L"HELPDIR", FolderOf(modulePath))})})});
  RegScriptKey interfaces = RegKey(M::kNoRemove, L"Interface");
  const std::wstring marshaler = GuidToString(kTypeLibMarshaler);
  // Each interface key is also ForceRemove; it names the type-library marshaller as its proxy/stub
  // class and points back to the library and its version.
  for (const auto& item : library.interfaces) {
    interfaces.subkeys.push_back(
        RegKey(M::kForceRemove, GuidToString(item.iid), item.name,
               {RegKey(M::kNormal, L"ProxyStubClsid", marshaler),
                RegKey(M::kNormal, L"ProxyStubClsid32", marshaler),
                RegKey(M::kNormal, L"TypeLib", libid, {}, {RegScriptValue{L"Version", version}})}));
  }
  return {RegScriptRoot{HKEY_CLASSES_ROOT, {typeLib, interfaces}}};
}

void CRegistrar::AddReplacement(const std::wstring& name, const std::wstring& value) {
  // A name that is already present, in any case, gets its value replaced instead of a second
  // entry.
  for (auto& [existing, text] : replacements_) {
    if (SameName(existing, name)) {
      text = value;
      return;
    }
  }
  replacements_.emplace_back(name, value);
}

bool CRegistrar::Expand(const std::wstring& text, std::wstring* out) const {
  out->clear();
  size_t pos = 0;
  while (pos < text.size()) {
    // Text between two percent signs is a replacement name. An unmatched percent sign or an
    // unknown name fails the whole text: with MODULE set to "/a", "%MODULE%/x" gives "/a/x", while
    // "50%" fails.
    const size_t open = text.find(L'%', pos);
    if (open == std::wstring::npos) {
      out->append(text, pos, std::wstring::npos);
      break;
    }
    out->append(text, pos, open - pos);
    const size_t close = text.find(L'%', open + 1);
    if (close == std::wstring::npos) return false;
    const std::wstring name = text.substr(open + 1, close - open - 1);
    if (name.empty()) {
      *out += L'%';
    } else {
      bool found = false;
      for (const auto& [key, value] : replacements_) {
        if (SameName(key, name)) {
          *out += value;
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    pos = close + 1;
  }
  return true;
}

bool CRegistrar::ExpandKeyName(const std::wstring& text, std::wstring* name) const {
  // A name that holds a backslash is rejected, so each script key stands for exactly one level of
  // the registry.
  return Expand(text, name) && !name->empty() && name->find(L'\\') == std::wstring::npos;
}

HRESULT CRegistrar::DeleteTree(HKEY parent, const std::wstring& name) const {
  CRegKey parentKey;
  // The parent is reopened through an empty subkey name to get a CRegKey for RecurseDeleteKey; a
  // key that is not there counts as success, so ForceRemove also works on a first registration.
  LSTATUS status = parentKey.Open(parent, L"");
  if (status == ERROR_SUCCESS) status = parentKey.RecurseDeleteKey(name);
  return status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT CRegistrar::OpenRoot(HKEY root, bool create, CRegKey* key, bool* missing) const {
  *missing = false;
  const bool classes = root == HKEY_CLASSES_ROOT;
  // In per-user mode only HKEY_CLASSES_ROOT moves, to HKEY_CURRENT_USER\Software\Classes; other
  // roots are opened as given.
  const HKEY base = classes && perUser_ ? HKEY_CURRENT_USER : root;
  const std::wstring sub = classes && perUser_ ? L"Software\\Classes" : L"";
  const LSTATUS status = create ? key->Create(base, sub) : key->Open(base, sub);
  // A missing root is tolerated only when opening without creating, and Unregister then skips that
  // block.
  if (status == ERROR_FILE_NOT_FOUND && !create) {
    *missing = true;
    return S_OK;
  }
  return HRESULT_FROM_WIN32(status);
}

HRESULT CRegistrar::Register(const RegScript& script) {
  for (const auto& block : script) {
    CRegKey root;
    bool missing = false;
    if (const HRESULT hr = OpenRoot(block.root, true, &root, &missing); FAILED(hr)) return hr;
    for (const auto& key : block.keys) {
      if (const HRESULT hr = RegisterKey(root, key); FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CRegistrar::Unregister(const RegScript& script) {
  for (const auto& block : script) {
    CRegKey root;
    bool missing = false;
    if (const HRESULT hr = OpenRoot(block.root, false, &root, &missing); FAILED(hr)) return hr;
    if (missing) continue;
    for (const auto& key : block.keys) {
      if (const HRESULT hr = UnregisterKey(root, key); FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CRegistrar::RegisterKey(HKEY parent, const RegScriptKey& script) {
  std::wstring name;
  if (!ExpandKeyName(script.name, &name)) return E_INVALIDARG;
  // Deleting before creating drops subkeys and values that the script no longer lists.
  if (script.mode == RegKeyMode::kForceRemove) {
    if (const HRESULT hr = DeleteTree(parent, name); FAILED(hr)) return hr;
  }
  CRegKey key;
  if (const LSTATUS status = key.Create(parent, name); status != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(status);
  }
  std::wstring text;
  if (script.defaultValue) {
    if (!Expand(*script.defaultValue, &text)) return E_INVALIDARG;
    if (const LSTATUS status = key.SetStringValue(L"", text); status != ERROR_SUCCESS) {
      return HRESULT_FROM_WIN32(status);
    }
  }
  for (const auto& value : script.values) {
    std::wstring valueName;
    // A value name must still be non-empty after expansion, since an empty name would address the
    // default value that defaultValue sets.
    if (!Expand(value.name, &valueName) || valueName.empty() || !Expand(value.value, &text)) {
      return E_INVALIDARG;
    }
    if (const LSTATUS status = key.SetStringValue(valueName, text); status != ERROR_SUCCESS) {
      return HRESULT_FROM_WIN32(status);
    }
  }
  for (const auto& sub : script.subkeys) {
    if (const HRESULT hr = RegisterKey(key, sub); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CRegistrar::UnregisterKey(HKEY parent, const RegScriptKey& script) {
  std::wstring name;
  if (!ExpandKeyName(script.name, &name)) return E_INVALIDARG;
  // A ForceRemove key is deleted whole, so its script subkeys are not visited.
  if (script.mode == RegKeyMode::kForceRemove) return DeleteTree(parent, name);
  CRegKey key;
  if (const LSTATUS status = key.Open(parent, name); status != ERROR_SUCCESS) {
    // A key that is already gone is no failure, so unregistering twice succeeds.
    return status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
  }
  // Subkeys are visited first, so removing them may leave this key empty enough to delete.
  for (const auto& sub : script.subkeys) {
    if (const HRESULT hr = UnregisterKey(key, sub); FAILED(hr)) return hr;
  }
  // A NoRemove key keeps its named values as well as itself.
  if (script.mode == RegKeyMode::kNoRemove) return S_OK;
  for (const auto& value : script.values) {
    std::wstring valueName;
    if (!Expand(value.name, &valueName)) return E_INVALIDARG;
    const LSTATUS status = key.DeleteValue(valueName);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
  }
  // Only remaining subkeys keep the key alive; named values and the default value are not counted
  // here.
  DWORD subkeys = 0;
  if (const LSTATUS status = key.QuerySubKeyCount(&subkeys); status != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(status);
  }
  // The key's own handle is closed before its parent deletes it.
  key.Close();
  if (subkeys == 0) {
    CRegKey parentKey;
    LSTATUS status = parentKey.Open(parent, L"");
    if (status == ERROR_SUCCESS) status = parentKey.DeleteSubKey(name);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}
