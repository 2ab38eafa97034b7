// Job objects that end their processes when the job is closed.
//
// A process assigned to a job with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE is killed when the last
// handle to the job closes. That this also happens when our process dies (a crash, a kill) is
// the child's part: start it with ProcessStartInfo::killWithParent, which gives it a death
// signal. Jobs are private to the process; the name is kept only for the calling shape.
#pragma once

#include "platform/win32/process.h"
#include "platform/win32/types.h"

inline constexpr DWORD JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE = 0x00002000;

enum JOBOBJECTINFOCLASS { JobObjectExtendedLimitInformation = 9 };

struct JOBOBJECT_BASIC_LIMIT_INFORMATION {
  LONGLONG PerProcessUserTimeLimit = 0;
  LONGLONG PerJobUserTimeLimit = 0;
  DWORD LimitFlags = 0;
  SIZE_T MinimumWorkingSetSize = 0;
  SIZE_T MaximumWorkingSetSize = 0;
  DWORD ActiveProcessLimit = 0;
  ULONG_PTR Affinity = 0;
  DWORD PriorityClass = 0;
  DWORD SchedulingClass = 0;
};

struct JOBOBJECT_EXTENDED_LIMIT_INFORMATION {
  JOBOBJECT_BASIC_LIMIT_INFORMATION BasicLimitInformation;
  SIZE_T ProcessMemoryLimit = 0;
  SIZE_T JobMemoryLimit = 0;
  SIZE_T PeakProcessMemoryUsed = 0;
  SIZE_T PeakJobMemoryUsed = 0;
};

HANDLE CreateJobObjectW(SECURITY_ATTRIBUTES* attributes, LPCWSTR name);
BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS kind, LPVOID info, DWORD size);
BOOL AssignProcessToJobObject(HANDLE job, HANDLE process);
