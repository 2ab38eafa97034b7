// printf-style formatting with the Windows meaning of wide formats: in a wide format "%s"
// and "%c" take wide arguments, "%S" and "%C" narrow ones. glibc reads them the other way
// round, so formats are translated before they reach vswprintf.
#pragma once

#include <cstdarg>
#include <string>

// Returns the format with every conversion rewritten to glibc's wide-format meaning.
std::wstring TranslateWideFormat(const wchar_t* format);

// Formats like vswprintf_s on Windows; returns false (and leaves out empty) on a format error.
bool VFormatWide(std::wstring& out, const wchar_t* format, va_list args);

// Narrow formats mean the same on both systems; this only grows the buffer as needed.
bool VFormatNarrow(std::string& out, const char* format, va_list args);
