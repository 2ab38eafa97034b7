/*
 * Formats printf-style arguments into std::wstring and std::string. Wide formats are first
 * rewritten by TranslateWideFormat so that glibc's vswprintf reads %s and %c as wide and %S and %C
 * as narrow. The wide path retries with a buffer four times larger each time, while the narrow
 * path measures once and then formats into an exactly sized buffer.
 */
#include "platform/win32/wformat.h"

#include <cwchar>
#include <vector>

std::wstring TranslateWideFormat(const wchar_t* format) {
  std::wstring out;
  if (!format) return out;
  for (const wchar_t* p = format; *p; ++p) {
    out.push_back(*p);
    if (*p != L'%') continue;
    ++p;
    // "%%" is copied whole so the second percent is not read as the start of a conversion.
    if (*p == L'%') {
      out.push_back(L'%');
      continue;
    }
    // Copy flags, width, precision; note any length modifier already present.
    bool hasLength = false;
    while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out.push_back(*p++);
    while (*p && std::wcschr(L"hlLqjzt", *p)) {
      hasLength = true;
      out.push_back(*p++);
    }
    // A format that ends inside a conversion stops here with the partial spec copied as it was.
    if (!*p) break;
    switch (*p) {
      case L's':
      case L'c':
        // An explicit length such as in "%hs" is kept as written; a bare one gains l, so "%-5s"
        // becomes "%-5ls".
        if (!hasLength) out.push_back(L'l');
        out.push_back(*p);
        break;
      case L'S':
        out.push_back(L's');  // narrow argument in a wide format
        break;
      case L'C':
        out.push_back(L'c');
        break;
      default:
        out.push_back(*p);
        break;
    }
  }
  return out;
}

bool VFormatWide(std::wstring& out, const wchar_t* format, va_list args) {
  out.clear();
  if (!format) return false;
  const std::wstring fmt = TranslateWideFormat(format);
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vswprintf(buf.data(), buf.size(), fmt.c_str(), copy);
    va_end(copy);
    if (n >= 0) {
      out.assign(buf.data(), static_cast<size_t>(n));
      return true;
    }
    // vswprintf reports both "too small" and real errors as -1: grow up to a bound.
    if (buf.size() >= (1u << 24)) return false;
    buf.resize(buf.size() * 4);
  }
}

bool VFormatNarrow(std::string& out, const char* format, va_list args) {
  out.clear();
  if (!format) return false;
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return false;
  // One extra element for the terminating null; n, the length without it, was measured by the
  // first call.
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  va_copy(copy, args);
  std::vsnprintf(buf.data(), buf.size(), format, copy);
  va_end(copy);
  out.assign(buf.data(), static_cast<size_t>(n));
  return true;
}
