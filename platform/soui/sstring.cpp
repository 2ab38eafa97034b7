/*
 * Specializes FormatV for wide and narrow strings, handing the argument list to the platform
 * formatters, which write into the stored text.
 */
#include "platform/soui/sstring.h"

#include "platform/win32/wformat.h"

namespace SOUI {

template <>
bool TStringT<wchar_t>::FormatV(const wchar_t* format, va_list args) {
  return VFormatWide(s_, format, args);
}

template <>
bool TStringT<char>::FormatV(const char* format, va_list args) {
  return VFormatNarrow(s_, format, args);
}

}  // namespace SOUI
