// Private-profile (INI) functions over UTF-16LE files with a byte-order mark.
//
// Reading accepts UTF-16LE with a BOM, UTF-8 with a BOM, and anything else as the ANSI code
// page. Section and key names compare without regard to case; blanks around names and
// values are ignored, and one pair of matching quotes around a value is removed. Writing
// always stores UTF-16LE with a BOM and CR LF line ends, through a temporary file in the
// same folder that is renamed over the old one, so a crash never leaves half a file; a new
// file gets owner-only permissions. Keys and values holding a line break, keys holding '='
// and sections holding ']' are refused (they would rewrite other entries).
#pragma once

#include <string>

#include "platform/win32/types.h"

// Copies the value (or the default when the key is missing) into the buffer, cut to
// size - 1 characters, and returns the number of characters copied. Section and key must
// be given.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR file);
// The same without a length limit: the whole value.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, std::wstring& value,
                               LPCWSTR file);

// Sets key=value in the section (creating the section and the file as needed). A null value
// removes the key; a null key removes the whole section. Returns TRUE on success.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
