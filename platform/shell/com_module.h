// The module of an in-process COM server with one registered class: its lock count (live
// objects and server locks), its cached class factory, its registration scripts and its
// registration mode, and the behaviour of the five exports built on them. A server defines
// exactly one object of a class derived from this; CComObjectRoot locks whatever module is
// current in its binary.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/shell/com_base.h"
#include "platform/shell/registrar.h"

class CComDllModule;

// Runs a script through the module of this binary; E_UNEXPECTED when there is none.
HRESULT UpdateCurrentModuleRegistry(const RegScript& script, bool doRegister);

class CComDllModule {
 public:
  CComDllModule();
  virtual ~CComDllModule();
  CComDllModule(const CComDllModule&) = delete;
  CComDllModule& operator=(const CComDllModule&) = delete;

  // The module object of this binary; null before it is constructed and after it is gone.
  static CComDllModule* Current();

  LONG Lock();
  LONG Unlock();
  LONG GetLockCount() const { return lockCount_.load(); }

  // The handle and the file of the binary this module object lives in.
  HINSTANCE GetModuleInstance() const { return instance_; }
  std::wstring GetModulePath() const;

  // The exports.
  HRESULT DllCanUnloadNow() const;
  HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
  HRESULT DllRegisterServer();
  HRESULT DllUnregisterServer();
  HRESULT DllInstall(BOOL install, LPCWSTR commandLine);

  // After DllInstall with "user": HKEY_CLASSES_ROOT of every script stands for
  // HKEY_CURRENT_USER\Software\Classes for the rest of the process.
  bool IsPerUserRegistration() const { return perUser_; }

  // Runs a script in the given direction with the module's replacements ("Module",
  // "Module_Raw" and whatever AddCommonRGSReplacements adds).
  HRESULT UpdateRegistryFromScript(const RegScript& script, bool doRegister);

 protected:
  virtual const CLSID& GetObjectClsid() const = 0;
  // Creates the registered class (outer non-null only with riid IUnknown).
  virtual HRESULT CreateObject(IUnknown* outer, REFIID riid, void** object) = 0;
  // Registers or removes the registered class (its class script).
  virtual HRESULT UpdateClassRegistry(bool doRegister) = 0;
  virtual RegScript GetModuleScript() const = 0;
  virtual const TypeLibraryInfo& GetTypeLibrary() const = 0;
  virtual void AddCommonRGSReplacements(CRegistrar& registrar) const {}

 private:
  class ClassFactory;

  HRESULT RegisterServer();
  HRESULT UnregisterServer();

  std::atomic<LONG> lockCount_{0};
  std::mutex factoryLock_;
  ClassFactory* factory_ = nullptr;
  HINSTANCE instance_ = nullptr;
  bool initialised_ = false;
  bool perUser_ = false;
};
