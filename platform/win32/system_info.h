// The system's name and version, from the kernel (uname): what stands in for the Windows
// version texts.
#pragma once

#include <string>

#include "platform/win32/types.h"

struct KernelVersionInfo {
  std::wstring systemName;  // "Linux"
  std::wstring release;     // "6.1.0-18-amd64"
  DWORD major = 0;          // leading numbers of the release: 6, 1, 0
  DWORD minor = 0;
  DWORD patch = 0;
  std::wstring machine;     // "x86_64"
};

// False (info unchanged) when the kernel cannot be asked.
bool QueryKernelVersion(KernelVersionInfo* info);
