// The interface of the crash catcher (libfaultkeeper.so in the program folder). Its export
// returns the catcher's manager; the manager's first operation gives the registration
// interface, whose first operation takes an observer that stays valid until the process ends.
// When the process receives a fatal signal, the catcher calls every registered observer on an
// alternate stack and then lets the signal end the process.
#pragma once

#include <cstdint>

// What the catcher knows of a crash.
struct DumpExceptionInfo {
  uint32_t code = 0;   // the signal number
  uint32_t flags = 0;  // the signal's si_code
  void* address = nullptr;  // the faulting address
  uint32_t numberParameters = 0;
};

class CDumpCatchObserverBase {
 public:
  // A crash was caught; info may be null. text is a narrow description from the catcher.
  virtual int OnDumpCatched(const DumpExceptionInfo* info, const char* text) = 0;
  virtual ~CDumpCatchObserverBase() = default;
  virtual void FillFormFields(const char* vform, const char* uid, const char* mcode) = 0;
};

class IBLLDumpCatchRegister {
 public:
  // Registers an observer (not owned; it must outlive the process's last crash).
  virtual void RegisterObserver(CDumpCatchObserverBase* observer) = 0;

 protected:
  ~IBLLDumpCatchRegister() = default;
};

class IBLLDumpCatchMgr {
 public:
  virtual IBLLDumpCatchRegister* GetRegister() = 0;

 protected:
  ~IBLLDumpCatchMgr() = default;
};

using GetDumpCatchMgrFn = IBLLDumpCatchMgr* (*)();
inline constexpr char kDumpCatchExportName[] = "getBLLDumpCatchMgrExportInterface";
inline constexpr char kDumpCatchLibraryName[] = "libfaultkeeper.so";
