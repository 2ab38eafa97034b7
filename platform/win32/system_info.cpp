/*
 * Fills KernelVersionInfo from uname, decoding its strings as UTF-8 and parsing the release's
 * leading numbers.
 */
#include "platform/win32/system_info.h"

#include <sys/utsname.h>

#include <cstdio>

#include "platform/win32/codepage.h"

bool QueryKernelVersion(KernelVersionInfo* info) {
  utsname names;
  if (!info || ::uname(&names) != 0) return false;
  info->systemName = DecodeCodePage(CP_UTF8, names.sysname);
  info->release = DecodeCodePage(CP_UTF8, names.release);
  info->machine = DecodeCodePage(CP_UTF8, names.machine);
  unsigned major = 0, minor = 0, patch = 0;
  // Numbers that do not parse stay 0, e.g. "5.10" gives patch 0.
  std::sscanf(names.release, "%u.%u.%u", &major, &minor, &patch);
  info->major = major;
  info->minor = minor;
  info->patch = patch;
  return true;
}
