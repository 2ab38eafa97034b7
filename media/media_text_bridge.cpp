// Interim conversions over iconv until the core services' own land.
#include "media/media_text_bridge.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace mediatext {
namespace {

std::string OemCodePage() {
  const char* name = std::getenv("QXPDF_OEM_CODEPAGE");
  return name && *name ? name : "UTF-8";
}

// Converts bytes between two iconv encodings; characters that cannot be converted are skipped
// or substituted where iconv supports it.
std::string Convert(std::string_view input, const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  char buffer[1024];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ++in;  // skip a byte that cannot be converted
      --inLeft;
    }
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, outPtr);
  iconv_close(cd);
  return out;
}

std::wstring ToWide(const std::string& text, const std::string& from) {
  const std::string bytes = Convert(text, from, "WCHAR_T");
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::string FromWide(const std::wstring& text, const std::string& to) {
  return Convert(std::string_view(reinterpret_cast<const char*>(text.data()),
                                  text.size() * sizeof(wchar_t)),
                 "WCHAR_T", to);
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) { return ToWide(text, "UTF-8"); }
std::string WideToUtf8(const std::wstring& text) { return FromWide(text, "UTF-8"); }
std::wstring OemToWide(const std::string& text) { return ToWide(text, OemCodePage()); }
std::string WideToOem(const std::wstring& text) { return FromWide(text, OemCodePage()); }

bool IsUtf8Text(const std::string& bytes) {
  int pending = 0;
  bool high = false;
  for (unsigned char c : bytes) {
    if (pending > 0) {
      if ((c & 0xC0) != 0x80) return false;
      --pending;
      continue;
    }
    if (c < 0x80) continue;
    high = true;
    if (c >= 0xC0 && c <= 0xDF) pending = 1;
    else if (c >= 0xE0 && c <= 0xEF) pending = 2;
    else if (c >= 0xF0 && c <= 0xF7) pending = 3;
    else if ((c >= 0xF8 && c <= 0xFB) || c >= 0xFE) pending = 4;
    else if (c >= 0xFC && c <= 0xFD) pending = 5;
    else return false;
  }
  return pending == 0 && high;
}

}  // namespace mediatext
