/*
 * Keeps job objects in the kernel handle table, each holding shared references to the process
 * objects assigned to it. When the last reference to a job goes, it terminates those processes if
 * SetInformationJobObject turned on kill-on-close.
 */
#include "platform/win32/job_object.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/process_object.h"

namespace qxwin {
namespace {

class JobObject : public KernelObject {
 public:
  explicit JobObject(std::wstring name) : name_(std::move(name)) {}
  // Runs when the last shared reference drops, normally at CloseHandle; each assigned process gets
  // Terminate(1).
  ~JobObject() override {
    if (!killOnClose_) return;
    for (auto& p : processes_) p->Terminate(1);
  }
  void SetKillOnClose(bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    killOnClose_ = on;
  }
  void Add(std::shared_ptr<ProcessObject> process) {
    std::lock_guard<std::mutex> lk(mu_);
    processes_.push_back(std::move(process));
  }

 private:
  std::mutex mu_;
  std::wstring name_;
  bool killOnClose_ = false;
  std::vector<std::shared_ptr<ProcessObject>> processes_;
};

}  // namespace
}  // namespace qxwin

using namespace qxwin;

HANDLE CreateJobObjectW(SECURITY_ATTRIBUTES*, LPCWSTR name) {
  return AddHandle(std::make_shared<JobObject>(name ? name : L""));
}

BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS kind, LPVOID info, DWORD size) {
  auto object = HandleObjectAs<JobObject>(job);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The size is checked before the cast so a short buffer is never read; only the kill-on-close
  // bit is used.
  if (kind != JobObjectExtendedLimitInformation || !info ||
      size < sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* limits = static_cast<const JOBOBJECT_EXTENDED_LIMIT_INFORMATION*>(info);
  object->SetKillOnClose((limits->BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE) != 0);
  return TRUE;
}

BOOL AssignProcessToJobObject(HANDLE job, HANDLE process) {
  auto object = HandleObjectAs<JobObject>(job);
  auto child = HandleObjectAs<ProcessObject>(process);
  if (!object || !child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The job's shared pointer keeps the process object alive after its own handle closes; assigning
  // a process twice holds it twice.
  object->Add(std::move(child));
  return TRUE;
}
