/*
 * Base64 with the standard alphabet, as plain byte strings and behind the two Windows-shaped
 * calls. Encoding takes three bytes at a time and pads the last group. Base64Decode and
 * CryptStringToBinaryW both decode through DecodeChars, the second on wide characters. The Windows
 * forms add a size query: a null output buffer returns the needed size; otherwise a buffer that is
 * too small fails.
 */
#include "platform/win32/base64.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the 6-bit value of an alphabet character, or -1 for anything else, '=' included.
int Value(unsigned c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decodes a sequence of characters (given as unsigned code values); false on bad input.
template <typename It>
bool DecodeChars(It begin, It end, std::string& out) {
  out.clear();
  // acc gathers 6-bit values, and a byte leaves from the top whenever 8 or more bits wait. For
  // "TWE" (19, 22, 4) bits go 6, then 12 to 4 giving 'M', then 10 to 2 giving 'a'; the last 2 bits
  // are dropped, so the result is "Ma".
  unsigned acc = 0;
  int bits = 0, count = 0, pad = 0;
  for (It it = begin; it != end; ++it) {
    const unsigned c = static_cast<unsigned>(*it);
    if (IsSpace(c)) continue;
    if (c == '=') {
      // Padding counts toward the group length but adds no bits.
      ++pad;
      ++count;
      continue;
    }
    if (pad > 0) return false;  // data after padding
    const int v = Value(c);
    if (v < 0) return false;
    ++count;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (pad > 2) return false;
  // A complete text is a multiple of four characters; unpadded text may stop short of it,
  // but never with a single character in the last group.
  if (pad > 0 && count % 4 != 0) return false;
  if (pad == 0 && count % 4 == 1) return false;
  return true;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  // Each full group of three bytes becomes four characters: "Man" (0x4D616E) splits into 19, 22, 5
  // and 46, giving "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and "=="; two leftover bytes give three characters and
  // "=".
  if (rest == 1) {
    const unsigned v = p[i] << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::string out;
  if (!DecodeChars(text.begin(), text.end(), out)) return std::nullopt;
  return out;
}

BOOL CryptBinaryToStringW(const BYTE* data, DWORD size, DWORD flags, LPWSTR text, DWORD* chars) {
  // Only the low 16 bits must name Base64, so high bits such as CRYPT_STRING_NOCRLF are allowed.
  if (!chars || (!data && size > 0) || (flags & 0xFFFF) != CRYPT_STRING_BASE64) return FALSE;
  const std::string plain = Base64Encode(std::string_view(reinterpret_cast<const char*>(data), size));
  std::wstring out;
  if (flags & CRYPT_STRING_NOCRLF) {
    out.assign(plain.begin(), plain.end());
  } else {
    // Each line of up to 64 characters ends in CR LF, the last line included; empty input gives no
    // line at all.
    for (size_t i = 0; i < plain.size(); i += 64) {
      const std::string line = plain.substr(i, 64);
      out.append(line.begin(), line.end());
      out += L"\r\n";
    }
  }
  if (!text) {
    *chars = static_cast<DWORD>(out.size() + 1);
    return TRUE;
  }
  // The buffer must hold the text and its NUL, but on success the count excludes the NUL.
  if (*chars < out.size() + 1) return FALSE;
  std::wmemcpy(text, out.c_str(), out.size() + 1);
  *chars = static_cast<DWORD>(out.size());
  return TRUE;
}

BOOL CryptStringToBinaryW(LPCWSTR text, DWORD chars, DWORD flags, BYTE* data, DWORD* size,
                          DWORD* skip, DWORD* usedFlags) {
  // Here flags must be exactly CRYPT_STRING_BASE64, with no extra bits.
  if (!text || !size || flags != CRYPT_STRING_BASE64) return FALSE;
  const size_t n = chars ? chars : std::wcslen(text);
  std::string out;
  // The whole text is decoded before the buffer is looked at, so a size query also fails on bad
  // text.
  if (!DecodeChars(text, text + n, out)) return FALSE;
  if (skip) *skip = 0;
  if (usedFlags) *usedFlags = CRYPT_STRING_BASE64;
  if (!data) {
    *size = static_cast<DWORD>(out.size());
    return TRUE;
  }
  if (*size < out.size()) return FALSE;
  std::memcpy(data, out.data(), out.size());
  *size = static_cast<DWORD>(out.size());
  return TRUE;
}
