/*
 * Converts between byte code pages and 32-bit wide text, and between wide text and UTF-16. Decode
 * and Encode resolve a code page to a name: UTF-8 names go to the local codec, and every other
 * name goes to iconv through a per-thread cache of descriptors. The ANSI and OEM names are read
 * under a mutex on every call, so an override or an environment change affects later conversions.
 * The Windows-shaped wrappers add NUL handling, the size query and the all-or-nothing buffer
 * check. Bad input is replaced rather than rejected.
 */
#include "platform/win32/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::mutex g_namesMutex;
std::string g_ansiOverride;
std::string g_oemOverride;

std::string NameFromEnv(const char* var) {
  const char* v = std::getenv(var);
  return (v && *v) ? std::string(v) : std::string("UTF-8");
}

// The name is compared in upper case with '-' and '_' removed, so "utf-8", "UTF8" and "cp65001"
// all match.
bool IsUtf8Name(const std::string& name) {
  std::string n;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    n.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  }
  return n == "UTF8" || n == "CP65001";
}

// The iconv name of a code page, empty when none can be given.
std::string CodePageName(UINT codePage) {
  switch (codePage) {
    case CP_ACP: return GetAnsiCodePageName();
    case CP_OEMCP: return GetOemCodePageName();
    case CP_UTF8: return "UTF-8";
    // Any other number becomes "CP" plus its digits, e.g. 936 gives "CP936"; whether iconv knows
    // that name is found out only when it is opened.
    default: return "CP" + std::to_string(codePage);
  }
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsValidScalar(char32_t c) { return c <= 0x10FFFF && !IsSurrogate(c); }

// UTF-8 decoding with one U+FFFD for every maximal ill-formed subpart.
std::wstring DecodeUtf8(std::string_view in) {
  std::wstring out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    // lo and hi bound the first continuation byte. E0 and F0 raise the floor to exclude overlong
    // forms; ED and F4 lower the ceiling to exclude surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    // On a bad byte, j stays on that byte, so it is read again as a new start. E0 80 gives two
    // U+FFFD because 80 is below A0, while a truncated E2 82 at the end gives one U+FFFD for both
    // bytes.
    for (int k = 0; k < need; ++k, ++j) {
      const unsigned char lower = k == 0 ? lo : 0x80, upper = k == 0 ? hi : 0xBF;
      if (j >= n || s[j] < lower || s[j] > upper) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[j] & 0x3F);
    }
    out.push_back(static_cast<wchar_t>(ok ? cp : kReplacement));
    i = j;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF cannot be written, so they become U+FFFD (EF BF BD).
  if (!IsValidScalar(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC gives E2, then 0x82 from bits 6 to 11, then 0xAC from the low 6 bits.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string EncodeUtf8(std::wstring_view in) {
  std::string out;
  out.reserve(in.size());
  for (wchar_t c : in) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

// The byte order matches the host's char32_t, so iconv output can be read directly as code points.
const char* Utf32Name() { return std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE"; }

// iconv descriptors cached per thread (iconv_t must not be shared between threads).
class IconvCache {
 public:
  ~IconvCache() {
    for (auto& [key, cd] : map_)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  // Returns (iconv_t)-1 when iconv does not know the name.
  iconv_t Get(const std::string& to, const std::string& from) {
    // '\n' separates the two names so that different pairs cannot produce the same key. A failed
    // open is cached too, as (iconv_t)-1, and is not retried.
    const std::string key = to + '\n' + from;
    auto it = map_.find(key);
    if (it == map_.end()) it = map_.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
    // Each caller starts from the initial shift state, whatever an earlier conversion on this
    // thread left behind.
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    return it->second;
  }

 private:
  std::map<std::string, iconv_t> map_;
};

IconvCache& Cache() {
  // Each thread has its own cache, and its descriptors are closed when the thread ends.
  thread_local IconvCache cache;
  return cache;
}

bool DecodeWithIconv(const std::string& name, std::string_view in, std::wstring& out) {
  iconv_t cd = Cache().Get(Utf32Name(), name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  // Output already produced is appended before the error is examined, because iconv keeps its
  // progress even when it stops. E2BIG only means the buffer filled, so the loop continues from
  // where it stopped.
  std::vector<char32_t> buf(in.size() + 8);
  while (srcLeft > 0) {
    char* dst = reinterpret_cast<char*>(buf.data());
    size_t dstLeft = buf.size() * sizeof(char32_t);
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const size_t produced = (buf.size() * sizeof(char32_t) - dstLeft) / sizeof(char32_t);
    for (size_t k = 0; k < produced; ++k) out.push_back(static_cast<wchar_t>(buf[k]));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A byte the code page does not define, or an incomplete sequence at the end.
    out.push_back(static_cast<wchar_t>(kReplacement));
    if (errno == EINVAL) break;
    // An undefined byte (EILSEQ) is skipped one byte at a time, and the state is reset before the
    // next attempt.
    ++src;
    --srcLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

bool EncodeWithIconv(const std::string& name, std::wstring_view in, std::string& out) {
  iconv_t cd = Cache().Get(name, Utf32Name());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  std::vector<char32_t> units(in.begin(), in.end());
  char* src = reinterpret_cast<char*>(units.data());
  size_t srcLeft = units.size() * sizeof(char32_t);
  std::vector<char> buf(units.size() * 4 + 16);
  while (srcLeft > 0) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), buf.size() - dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character the code page lacks (or not a character at all).
    out.push_back('?');
    // An unconvertible code point (EILSEQ) is skipped one whole 4-byte unit at a time.
    src += sizeof(char32_t);
    srcLeft -= std::min(srcLeft, sizeof(char32_t));
  }
  // Flush a possible shift state.
  char* dst = buf.data();
  size_t dstLeft = buf.size();
  // For stateful encodings, the closing shift sequence is written after the text.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf.data(), buf.size() - dstLeft);
  return true;
}

bool Decode(UINT codePage, std::string_view in, std::wstring& out) {
  const std::string name = CodePageName(codePage);
  // UTF-8 takes the local codec even when the ANSI or OEM name says UTF-8. A false result means
  // only that iconv cannot open the name.
  if (IsUtf8Name(name)) {
    out = DecodeUtf8(in);
    return true;
  }
  return DecodeWithIconv(name, in, out);
}

bool Encode(UINT codePage, std::wstring_view in, std::string& out) {
  const std::string name = CodePageName(codePage);
  if (IsUtf8Name(name)) {
    out = EncodeUtf8(in);
    return true;
  }
  return EncodeWithIconv(name, in, out);
}

}  // namespace

std::string GetAnsiCodePageName() {
  std::lock_guard<std::mutex> lock(g_namesMutex);
  return g_ansiOverride.empty() ? NameFromEnv("QXPDF_ANSI_CODEPAGE") : g_ansiOverride;
}

std::string GetOemCodePageName() {
  std::lock_guard<std::mutex> lock(g_namesMutex);
  return g_oemOverride.empty() ? NameFromEnv("QXPDF_OEM_CODEPAGE") : g_oemOverride;
}

void SetAnsiCodePageName(const std::string& iconvName) {
  std::lock_guard<std::mutex> lock(g_namesMutex);
  g_ansiOverride = iconvName;
}

void SetOemCodePageName(const std::string& iconvName) {
  std::lock_guard<std::mutex> lock(g_namesMutex);
  g_oemOverride = iconvName;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, wchar_t* dst,
                        int dstLen) {
  // Zero or negative lengths other than -1 fail, as does a destination length without a
  // destination.
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) return 0;
  // With -1 the NUL is converted too, so "abc" yields 4 units with the terminator counted.
  const size_t len = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  std::wstring out;
  if (!Decode(codePage, std::string_view(src, len), out)) return 0;
  if (out.size() > static_cast<size_t>(INT32_MAX)) return 0;
  if (dstLen == 0) return static_cast<int>(out.size());
  // A buffer that is too small gets nothing written; there is no partial result.
  if (out.size() > static_cast<size_t>(dstLen)) return 0;
  std::memcpy(dst, out.data(), out.size() * sizeof(wchar_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault) {
  // usedDefault is cleared before any check, so it reads FALSE after a failure too; it never
  // becomes TRUE.
  if (usedDefault) *usedDefault = FALSE;
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) return 0;
  const size_t len = srcLen == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(srcLen);
  std::string out;
  if (!Encode(codePage, std::wstring_view(src, len), out)) return 0;
  if (out.size() > static_cast<size_t>(INT32_MAX)) return 0;
  if (dstLen == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(dstLen)) return 0;
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

std::wstring DecodeCodePage(UINT codePage, std::string_view bytes) {
  std::wstring out;
  // A code page that iconv does not know yields an empty result, with no error.
  Decode(codePage, bytes, out);
  return out;
}

std::string EncodeCodePage(UINT codePage, std::wstring_view text) {
  std::string out;
  Encode(codePage, text, out);
  return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    char32_t c = static_cast<char32_t>(wc);
    if (!IsValidScalar(c)) c = kReplacement;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // U+1F600 becomes 0xF600, which splits into D83D (0x3D above D800) and DE00 (0x200 above
      // DC00).
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // U+1F600. A lone half gives U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(kReplacement));
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

std::string WideToUtf16LEBytes(std::wstring_view text) {
  const std::u16string u = WideToUtf16(text);
  std::string out;
  out.reserve(u.size() * 2);
  for (char16_t c : u) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::wstring Utf16LEBytesToWide(std::string_view bytes) {
  std::u16string u;
  u.reserve(bytes.size() / 2);
  // Bytes are read low then high, in pairs; an odd final byte never forms a pair.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    u.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return Utf16ToWide(u);
}
