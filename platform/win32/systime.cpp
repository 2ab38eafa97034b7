/*
 * Fills a SYSTEMTIME with the current local wall-clock time: whole seconds go through localtime_r
 * and the milliseconds come from the nanosecond part.
 */
#include "platform/win32/systime.h"

#include <ctime>

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec);
  // Truncates the nanoseconds, so a tv_nsec of 987654321 gives 987 milliseconds.
  out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}
