/*
 * Implements the module object of an in-process server and the exports it backs. The constructor
 * makes the object the binary's current module, which CComObjectRoot and
 * UpdateCurrentModuleRegistry reach through Current. DllGetClassObject builds one ClassFactory on
 * first use and caches it. Outside references to the factory, server locks and live objects all
 * feed one atomic lock count, which DllCanUnloadNow tests. Registration runs the module script,
 * the class script and the type-library script in that order, and removal runs them in reverse.
 */
#include "platform/shell/com_module.h"

#include <cwchar>
#include <new>

#include "platform/shell/module_file.h"

namespace {

CComDllModule* g_module = nullptr;

}  // namespace

// The class factory stays cached in the module for its lifetime. The module's own
// reference does not count as a lock; every further reference, and every server lock, does.
class CComDllModule::ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(CComDllModule* module) : module_(module) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // The count starts at 1 for the module's own reference, so only the step from 1 to 2 locks the
  // module. All outside references together hold one lock, which is given back when the count
  // falls to 1 again.
  ULONG AddRef() override {
    const ULONG refs = ++refs_;
    if (refs == 2) module_->Lock();
    return refs;
  }
  ULONG Release() override {
    const ULONG refs = --refs_;
    if (refs == 1) module_->Unlock();
    if (refs == 0) delete this;
    return refs;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return module_->CreateObject(outer, riid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      module_->Lock();
    } else {
      module_->Unlock();
    }
    return S_OK;
  }

 private:
  CComDllModule* module_;
  std::atomic<ULONG> refs_{1};
};

CComDllModule::CComDllModule()
    : instance_(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&CComDllModule::Current))) {
  g_module = this;
  initialised_ = true;
}

CComDllModule::~CComDllModule() {
  initialised_ = false;
  // Drops the module's own reference (1 to 0), which deletes the factory without touching the lock
  // count.
  if (factory_) factory_->Release();
  factory_ = nullptr;
  if (g_module == this) g_module = nullptr;
}

CComDllModule* CComDllModule::Current() { return g_module; }

HRESULT UpdateCurrentModuleRegistry(const RegScript& script, bool doRegister) {
  CComDllModule* module = CComDllModule::Current();
  return module ? module->UpdateRegistryFromScript(script, doRegister) : E_UNEXPECTED;
}

LONG CComDllModule::Lock() { return ++lockCount_; }

LONG CComDllModule::Unlock() { return --lockCount_; }

std::wstring CComDllModule::GetModulePath() const { return GetModuleFilePath(instance_); }

// Returns S_FALSE while any object, server lock or outside factory reference is alive.
HRESULT CComDllModule::DllCanUnloadNow() const { return lockCount_.load() == 0 ? S_OK : S_FALSE; }

HRESULT CComDllModule::DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!initialised_) return E_UNEXPECTED;
  if (!IsEqualCLSID(clsid, GetObjectClsid())) return CLASS_E_CLASSNOTAVAILABLE;
  // The mutex makes concurrent first calls build a single factory.
  std::lock_guard<std::mutex> guard(factoryLock_);
  if (!factory_) {
    factory_ = new (std::nothrow) ClassFactory(this);
    if (!factory_) return E_OUTOFMEMORY;
  }
  HRESULT hr = factory_->QueryInterface(riid, object);
  if (SUCCEEDED(hr) && !*object) hr = CLASS_E_CLASSNOTAVAILABLE;
  return hr;
}

HRESULT CComDllModule::UpdateRegistryFromScript(const RegScript& script, bool doRegister) {
  CRegistrar registrar;
  registrar.SetPerUser(perUser_);
  AddCommonRGSReplacements(registrar);
  const std::wstring path = GetModulePath();
  registrar.AddReplacement(L"Module", path);
  registrar.AddReplacement(L"Module_Raw", path);
  return doRegister ? registrar.Register(script) : registrar.Unregister(script);
}

HRESULT CComDllModule::RegisterServer() {
  // Scripts carry no locale-dependent text, so no thread locale needs to be switched here.
  HRESULT hr = UpdateRegistryFromScript(GetModuleScript(), true);
  // Each step runs only when the one before it succeeded.
  if (SUCCEEDED(hr)) hr = UpdateClassRegistry(true);
  if (SUCCEEDED(hr)) {
    hr = UpdateRegistryFromScript(TypeLibraryScript(GetTypeLibrary(), GetModulePath()), true);
  }
  return hr;
}

HRESULT CComDllModule::UnregisterServer() {
  HRESULT hr = UpdateClassRegistry(false);
  if (SUCCEEDED(hr)) {
    hr = UpdateRegistryFromScript(TypeLibraryScript(GetTypeLibrary(), GetModulePath()), false);
  }
  if (SUCCEEDED(hr)) hr = UpdateRegistryFromScript(GetModuleScript(), false);
  return hr;
}

HRESULT CComDllModule::DllRegisterServer() { return RegisterServer(); }

HRESULT CComDllModule::DllUnregisterServer() { return UnregisterServer(); }

HRESULT CComDllModule::DllInstall(BOOL install, LPCWSTR commandLine) {
  // "user" exactly (any case): the comparison runs over the terminator as well.
  if (commandLine && ::wcsncasecmp(commandLine, L"user", 5) == 0) perUser_ = true;
  // Once set, per-user mode stays on for later calls in the process.
  if (!install) return UnregisterServer();
  const HRESULT hr = RegisterServer();
  // A failed registration is undone as far as removal goes; the undo's own result is dropped and
  // the first error is returned.
  if (FAILED(hr)) UnregisterServer();
  return hr;
}
