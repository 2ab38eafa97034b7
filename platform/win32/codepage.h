// Code-page conversions with the Windows calling shape (MultiByteToWideChar and
// WideCharToMultiByte), plus the UTF-16LE helpers for the files and protocols that carry
// UTF-16LE.
//
// Wide text is std::wstring with 32-bit wchar_t: one unit per Unicode code point. UTF-8 is
// converted by our own codec; every other code page goes through iconv. The ANSI and OEM
// code pages are iconv names taken from QXPDF_ANSI_CODEPAGE and QXPDF_OEM_CODEPAGE (default
// UTF-8); a numeric code page such as 936 means iconv's "CP936".
//
// Without flags nothing fails on bad input, as on Windows: ill-formed UTF-8, bytes that the
// code page does not define and unpaired surrogates become U+FFFD, and characters that the
// target code page lacks become '?'.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;

// Converts srcLen bytes (-1: up to and including the terminating NUL) into dst. With dstLen
// 0 only the needed number of wide units is returned. Returns 0 on failure (unknown code
// page, buffer too small, invalid arguments).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, wchar_t* dst,
                        int dstLen);

// Converts srcLen wide units (-1: up to and including the terminating NUL) into dst. With
// dstLen 0 only the needed number of bytes is returned. defaultChar and usedDefault are
// accepted for the calling shape; the replacement is always '?'.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault);

// The iconv names currently used for the ANSI and OEM code pages.
std::string GetAnsiCodePageName();
std::string GetOemCodePageName();
// Overrides the names (tests, or a program that wants a fixed code page); an empty name
// returns to the environment's choice.
void SetAnsiCodePageName(const std::string& iconvName);
void SetOemCodePageName(const std::string& iconvName);

// Whole-string forms of the above (no NUL handling: the whole view is converted).
std::wstring DecodeCodePage(UINT codePage, std::string_view bytes);
std::string EncodeCodePage(UINT codePage, std::wstring_view text);

// UTF-16 helpers. Supplementary characters become surrogate pairs and back; an unpaired
// surrogate on input becomes U+FFFD; an odd trailing byte is ignored.
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);
std::string WideToUtf16LEBytes(std::wstring_view text);
std::wstring Utf16LEBytesToWide(std::string_view bytes);
