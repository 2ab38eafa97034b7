// Base64 in the calling shape of CryptBinaryToStringW and CryptStringToBinaryW, plus plain
// byte-string forms. Standard alphabet with '=' padding (RFC 4648).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

inline constexpr DWORD CRYPT_STRING_BASE64 = 0x00000001;
inline constexpr DWORD CRYPT_STRING_NOCRLF = 0x40000000;

// Encodes bytes. Without CRYPT_STRING_NOCRLF a CR LF follows every 64 characters and the
// end, as on Windows. With text null, *chars receives the needed size including the NUL;
// otherwise *chars must hold the buffer size and receives the length without the NUL.
BOOL CryptBinaryToStringW(const BYTE* data, DWORD size, DWORD flags, LPWSTR text, DWORD* chars);

// Decodes Base64 text of `chars` characters (0: up to the NUL). Blanks, tabs, CR and LF are
// skipped; any other character outside the alphabet, or a bad length, fails. With data null,
// *size receives the decoded size; otherwise *size must hold the buffer size and receives
// the number of bytes written. skip and usedFlags may be null.
BOOL CryptStringToBinaryW(LPCWSTR text, DWORD chars, DWORD flags, BYTE* data, DWORD* size,
                          DWORD* skip, DWORD* usedFlags);

// Plain forms: encoding without line breaks; decoding fails (nullopt) on bad input.
std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);
