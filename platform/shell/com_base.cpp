/*
 * Converts GUIDs to and from their braced text form, and hands out task memory on the C library's
 * heap so that what SHStrDupW copies, CoTaskMemFree can free.
 */
#include "platform/shell/com_base.h"

#include <cstdlib>
#include <cwchar>

std::wstring GuidToString(REFGUID guid) {
  // The 38 characters of the braced form plus the terminator fit in 40.
  wchar_t text[40];
  std::swprintf(text, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

namespace {

// Gives the value of one hex digit in either case, e.g. 'B' gives 11, and -1 for anything else.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `pos`; false when any is not a hex digit.
bool ReadHex(const std::wstring& text, size_t pos, int digits, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    // Eight digits, as for Data1, fill exactly 32 bits, so nothing is shifted out.
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  *value = v;
  return true;
}

}  // namespace

bool GuidFromString(const std::wstring& text, GUID* guid) {
  // {01234567-0123-0123-0123-0123456789AB}
  if (text.size() != 38 || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' ||
      text[14] != L'-' || text[19] != L'-' || text[24] != L'-') {
    return false;
  }
  GUID g;
  std::uint32_t v = 0;
  if (!ReadHex(text, 1, 8, &v)) return false;
  g.Data1 = v;
  if (!ReadHex(text, 10, 4, &v)) return false;
  g.Data2 = static_cast<std::uint16_t>(v);
  if (!ReadHex(text, 15, 4, &v)) return false;
  g.Data3 = static_cast<std::uint16_t>(v);
  // Offsets of the eight byte pairs: two pairs before the fourth dash at 24, six after it.
  static const size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, &v)) return false;
    g.Data4[i] = static_cast<std::uint8_t>(v);
  }
  *guid = g;
  return true;
}

// A zero-byte request still gets a one-byte block, so a null result only ever means failure.
void* CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }

void CoTaskMemFree(void* block) { std::free(block); }

HRESULT SHStrDupW(LPCWSTR source, LPWSTR* copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!source) return E_INVALIDARG;
  const size_t length = std::wcslen(source);
  // The size includes the terminator, e.g. "ab" takes 3 wide characters.
  auto* text = static_cast<wchar_t*>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
  if (!text) return E_OUTOFMEMORY;
  std::wmemcpy(text, source, length + 1);
  *copy = text;
  return S_OK;
}
