/*
 * Backs CreateMutexW with a handle whose only content is a held named file opened through
 * NamedObjectFile. Whether that file already existed decides between ERROR_ALREADY_EXISTS and
 * ERROR_SUCCESS.
 */
#include "platform/win32/named_mutex.h"

#include <cerrno>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/runtime_dir.h"

namespace qxwin {
namespace {

class NamedMutex : public KernelObject {
 public:
  NamedObjectFile file;
};

}  // namespace
}  // namespace qxwin

using namespace qxwin;

HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL, LPCWSTR name) {
  auto mutex = std::make_shared<NamedMutex>();
  bool existed = false;
  // A null or empty name skips the file, so the mutex is private and existed stays false.
  if (name && *name && !mutex->file.Open("mutex", name, true, &existed)) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  HANDLE handle = AddHandle(std::move(mutex));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}
