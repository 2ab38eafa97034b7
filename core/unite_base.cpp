/*
 * Formats a printf-style wide message into the error text, leaving it empty on a format error.
 */
#include "core/unite_base.h"

#include <cstdarg>

#include "platform/win32/wformat.h"

void CUniteBase::FormatErrorText(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  if (!VFormatWide(errorText_, format, args)) errorText_.clear();
  va_end(args);
}
