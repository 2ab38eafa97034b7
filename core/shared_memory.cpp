/*
 * Creates and releases the named mapping that CSharedMemory holds. Close also clears the name, so
 * a new name must be set before Create can succeed again.
 */
#include "core/shared_memory.h"

#include "platform/win32/file_mapping.h"
#include "platform/win32/kernel_handle.h"

bool CSharedMemory::Create() {
  if (size <= 0 || name.empty()) return false;
  if (mappingHandle) return true;
  // Size is positive here, so the DWORD cast keeps it exactly and the high half of the size stays
  // zero.
  mappingHandle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     static_cast<DWORD>(size), name.c_str());
  return mappingHandle != nullptr;
}

void CSharedMemory::Close() {
  if (mappingHandle) CloseHandle(mappingHandle);
  mappingHandle = nullptr;
  name.clear();
}
