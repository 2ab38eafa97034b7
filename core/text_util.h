// Text conversions and string helpers used by every subsystem: UTF-8, ANSI and OEM code
// pages, URL forms, query strings, random names, local-time and printf-style formatting,
// trimming, and the conversions to the toolkit's string class. No state, no locks: every
// function may run on any thread.
#pragma once

#include <exception>
#include <map>
#include <string>

#include "platform/soui/sstring.h"

// Code-page conversions. Each stops at the first NUL of its input and assigns the output
// only on success (an empty input succeeds with an empty output). Ill-formed input does not
// fail: it is replaced, as the platform does without flags.
bool Utf8ToWide(const std::string& in, std::wstring& out);
bool AnsiToWide(const std::string& in, std::wstring& out);
bool WideToUtf8(const std::wstring& in, std::string& out);
bool WideToOem(const std::wstring& in, std::string& out);
// The same, returning the result (empty when the conversion fails).
std::wstring Utf8ToWide(const std::string& in);
std::wstring AnsiToWide(const std::string& in);
std::string WideToUtf8(const std::wstring& in);

// Two-step conversions; empty when a step fails.
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToOem(const std::string& text);

// The what() text of an exception, read in the ANSI code page.
std::wstring ExceptionTextToWide(const std::exception& e);

// Conversions between UTF-8 and the toolkit's strings.
SOUI::SStringW Utf8ToSStringW(SOUI::SStringA text);
SOUI::SStringW StdUtf8ToSStringW(std::string text);
SOUI::SStringA SStringWToUtf8(SOUI::SStringW text);

// `count` characters from [A-Za-z0-9], drawn from the system's cryptographic generator;
// upper-case letters, lower-case letters and digits are equally likely classes.
std::wstring RandomAlnumString(int count);

// The caller's format applied to the local year, month, day, hour, minute, second and
// millisecond, each passed as an int.
std::wstring FormatLocalTime(const wchar_t* format);

// A printf-style wide format (Windows meaning: "%s" takes a wide string) applied to its
// argument; empty on a format error.
std::wstring FormatWString(const wchar_t* format, ...);

// Removes leading and trailing blanks, then tabs, then CRs, then LFs (one pass each).
std::wstring TrimWhitespace(std::wstring text);
// Removes every leading and trailing character that occurs in `set`.
std::wstring TrimChars(std::wstring text, const std::wstring& set);

// URL forms over narrow bytes.
std::string UrlEncode(const std::string& text, bool keepReserved);
std::string UrlDecode(const std::string& text);
// The one percent-encoded UTF-8 form of an address, however it was typed.
std::string NormalizeUrlForCurl(const std::string& url);
// True for well-formed multi-byte text with at least one byte of 0x80 or above.
bool IsUtf8Text(const std::string& bytes);

// "k=v&k=v" in key order; keys and values are copied unencoded.
std::string BuildQueryString(const std::map<std::string, std::string>& params);
