// CSharedMemory: a small named shared-memory block, such as the 4-byte port mapping
// "QXPDFCompressorSocketSharedMemory" through which a later instance finds the first one's
// listener. The block lives in the per-user runtime folder, so only the same user reads it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

inline constexpr wchar_t kPortMappingName[] = L"QXPDFCompressorSocketSharedMemory";

class CSharedMemory {
 public:
  CSharedMemory() = default;
  ~CSharedMemory() { Close(); }
  CSharedMemory(const CSharedMemory&) = delete;
  CSharedMemory& operator=(const CSharedMemory&) = delete;

  // Creates (or opens, when it exists) the mapping of size bytes under the name; true when a
  // handle is held afterwards. A size of 0 or less or an empty name fails at once.
  bool Create();
  // Closes the handle and forgets the name.
  void Close();

  HANDLE mappingHandle = nullptr;
  std::int32_t size = 0;
  std::wstring name;
};
