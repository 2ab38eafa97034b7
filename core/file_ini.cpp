/*
 * Implements CFileIni on top of the profile calls. Every read and write uses the shared filePath
 * and sectionName as they are at that moment. The integer and boolean readers parse GetString's
 * text with a local _wtoi-like parser, and the writers format into a 260-character buffer.
 */
#include "core/file_ini.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cwchar>
#include <cwctype>

#include "core/text_util.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/profile.h"
#include "platform/win32/wformat.h"

namespace {

constexpr size_t kPathBufferSize = 260;

// _wtoi: leading blanks, an optional sign, then digits up to the first other character.
int LeadingInt(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // The cap at INT_MAX + 1 keeps long digit runs from overflowing and lets "-2147483648" come
    // out as INT_MIN; larger positive values are clamped below, so "99999999999" gives 2147483647.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(v);
}

}  // namespace

int CreateUnicodeIniFile(const std::wstring& path) {
  if (PathFileExistsW(path.c_str())) return 1;
  const int fd = ::open(WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL also catches a file that appears after the existence check, and EEXIST is then reported
  // as 1 like an existing path.
  if (fd < 0) return errno == EEXIST ? 1 : errno;
  // Only the two-byte little-endian byte-order mark is written; after a short write the file stays
  // and errno is returned.
  const bool ok = ::write(fd, "\xFF\xFE", 2) == 2;
  const int err = ok ? 0 : errno;
  ::close(fd);
  return err;
}

int CFileIni::SetFile(const wchar_t* path) {
  filePath = path ? path : L"";
  if (filePath.empty()) return ENOENT;
  return CreateUnicodeIniFile(filePath);
}

std::wstring CFileIni::GetString(const wchar_t* key, std::wstring defaultValue) {
  std::wstring value;
  // A result of 0 characters covers both a missing key and an empty value, so both give the
  // default.
  if (GetPrivateProfileStringW(sectionName.c_str(), key, L"", value, filePath.c_str()) == 0) return defaultValue;
  return value;
}

int CFileIni::GetInt(const wchar_t* key, int defaultValue) {
  const std::wstring text = GetString(key, std::wstring());
  return text.empty() ? defaultValue : LeadingInt(text);
}

int CFileIni::GetBool(const wchar_t* key, int defaultValue) {
  const std::wstring text = GetString(key, std::wstring());
  // "2" gives 1, while "0", "-1" and "yes" give 0.
  return text.empty() ? defaultValue : (LeadingInt(text) > 0 ? 1 : 0);
}

bool CFileIni::WriteInt(const wchar_t* key, int value) {
  wchar_t buffer[kPathBufferSize];
  if (FormatIntoPathBuffer(buffer, L"%d", value) < 0) return false;
  return WritePrivateProfileStringW(sectionName.c_str(), key, buffer, filePath.c_str()) == 1;
}

bool CFileIni::WriteBool(const wchar_t* key, bool value) {
  wchar_t buffer[kPathBufferSize];
  if (FormatIntoPathBuffer(buffer, L"%d", value ? 1 : 0) < 0) return false;
  return WritePrivateProfileStringW(sectionName.c_str(), key, buffer, filePath.c_str()) == 1;
}

int FormatIntoPathBuffer(wchar_t* buffer, const wchar_t* format, ...) {
  if (!buffer) return -1;
  std::wstring text;
  va_list args;
  va_start(args, format);
  const bool ok = VFormatWide(text, format, args);
  va_end(args);
  // The text must leave room for its terminator: 259 characters fit and 260 do not. On failure the
  // buffer is still an empty string.
  if (!ok || text.size() >= kPathBufferSize) {
    buffer[0] = L'\0';
    return -1;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}
