// The five exports of an extension library, answered by the module object of the library.
#include "platform/shell/com_module.h"

// extern "C" keeps the names unmangled, and default visibility exports them from the library.
#define QX_EXPORT extern "C" __attribute__((visibility("default")))

QX_EXPORT HRESULT DllCanUnloadNow() {
  const CComDllModule* module = CComDllModule::Current();
  // With no module object, S_OK is returned.
  return module ? module->DllCanUnloadNow() : S_OK;
}

QX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  CComDllModule* module = CComDllModule::Current();
  if (!module) {
    // The out pointer is set to null before E_UNEXPECTED is returned, so the caller never reads a
    // stale value; a null out pointer gives E_POINTER.
    if (!object) return E_POINTER;
    *object = nullptr;
    return E_UNEXPECTED;
  }
  return module->DllGetClassObject(clsid, riid, object);
}

QX_EXPORT HRESULT DllRegisterServer() {
  // When there is no module object, this and the two exports below return E_UNEXPECTED.
  CComDllModule* module = CComDllModule::Current();
  return module ? module->DllRegisterServer() : E_UNEXPECTED;
}

QX_EXPORT HRESULT DllUnregisterServer() {
  CComDllModule* module = CComDllModule::Current();
  return module ? module->DllUnregisterServer() : E_UNEXPECTED;
}

QX_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR commandLine) {
  CComDllModule* module = CComDllModule::Current();
  return module ? module->DllInstall(install, commandLine) : E_UNEXPECTED;
}
