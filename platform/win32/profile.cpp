/*
 * Reads and writes INI-style profile files made of bracketed section headers and "key=value"
 * lines, with names compared case-insensitively. Text is decoded as UTF-16LE or UTF-8 when the
 * file starts with the matching byte-order mark, and otherwise from the ANSI code page, then split
 * into lines and scanned. A write edits the line list in memory and replaces the whole file, as
 * UTF-16LE with a byte-order mark and CRLF line ends, through a temporary file and a rename. A
 * single process-wide mutex serializes the lookups and each read-modify-write within this process.
 */
#include "platform/win32/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32/codepage.h"

namespace {

std::mutex g_profileMutex;

// s must not be null; callers check before calling.
std::string Utf8(LPCWSTR s) { return EncodeCodePage(CP_UTF8, std::wstring_view(s, std::wcslen(s))); }

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && (s.front() == L' ' || s.front() == L'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == L' ' || s.back() == L'\t')) s.remove_suffix(1);
  return s;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

// The text of the file, or nothing when it cannot be read.
std::optional<std::wstring> ReadText(const std::string& path, int* error = nullptr) {
  // The open error is reported through *error. A read error other than EINTR just ends the loop,
  // keeping the bytes read so far.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return std::nullopt;
  }
  std::string bytes;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // Only these byte-order marks are detected. Text without one is decoded as ANSI, even if it
  // happens to be valid UTF-8.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return Utf16LEBytesToWide(std::string_view(bytes).substr(2));
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return DecodeCodePage(CP_UTF8, std::string_view(bytes).substr(3));
  return DecodeCodePage(CP_ACP, bytes);
}

// One trailing CR is dropped, so CRLF and LF files split alike. A final newline adds no empty
// line, and "a\n\nb" gives "a", "", "b".
std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The section name of a header line, or nothing when the line is no header.
std::optional<std::wstring_view> SectionOf(std::wstring_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != L'[') return std::nullopt;
  const size_t close = line.find(L']');
  // Without ']' the rest of the line becomes the name: "[ab" gives "ab", and "[ a ] x" gives "a".
  return Trim(line.substr(1, (close == std::wstring_view::npos ? line.size() : close) - 1));
}

// The key of a "key=value" line (nothing for other lines) and where its value starts.
std::optional<std::wstring_view> KeyOf(std::wstring_view line, size_t* valueStart = nullptr) {
  const size_t eq = line.find(L'=');
  // A header line that contains '=', such as "[a=b]", counts as a header and not as a key.
  if (eq == std::wstring_view::npos || SectionOf(line)) return std::nullopt;
  if (valueStart) *valueStart = eq + 1;
  return Trim(line.substr(0, eq));
}

std::wstring ValueOf(std::wstring_view raw) {
  raw = Trim(raw);
  // Only one pair of matching quotes is stripped: "\"x\"" gives x, while 'x" keeps both quotes.
  if (raw.size() >= 2 && (raw.front() == L'"' || raw.front() == L'\'') && raw.back() == raw.front())
    raw = raw.substr(1, raw.size() - 2);
  return std::wstring(raw);
}

// The first matching key wins. A section header that repeats later turns the section on again, so
// keys under it are searched too.
std::optional<std::wstring> Lookup(const std::vector<std::wstring>& lines, std::wstring_view section,
                                   std::wstring_view key) {
  bool inSection = false;
  for (const auto& line : lines) {
    if (auto s = SectionOf(line)) {
      inSection = SameName(*s, section);
      continue;
    }
    size_t valueStart = 0;
    if (inSection) {
      if (auto k = KeyOf(line, &valueStart); k && SameName(*k, key))
        return ValueOf(std::wstring_view(line).substr(valueStart));
    }
  }
  return std::nullopt;
}

bool HasLineBreak(LPCWSTR s) { return s && (std::wcschr(s, L'\n') || std::wcschr(s, L'\r')); }

// Replaces the file's contents atomically: a temporary file in the same folder, flushed to
// disk, then renamed over the target (whose permissions it keeps).
bool WriteAtomically(std::string path, const std::wstring& text) {
  char resolved[PATH_MAX];
  // realpath follows a symbolic link, so the rename replaces the file it points to. When
  // resolution fails, for example because the file does not exist yet, the given path is used.
  if (::realpath(path.c_str(), resolved)) path = resolved;  // keep a symbolic link a link
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  std::string bytes = "\xFF\xFE" + WideToUtf16LEBytes(text);
  std::string tmp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // A new file gets mode 0600; an existing one keeps its permission bits.
  bool ok = ::fchmod(fd, existed ? (old.st_mode & 07777) : 0600) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close always runs, and its failure also fails the write.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  // On any failure the temporary file is removed and the original file stays as it was.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, std::wstring& value,
                               LPCWSTR file) {
  // The default is used when section, key or file is missing, when the file cannot be read, or
  // when the key is absent. A null default gives an empty string.
  std::wstring result = defaultValue ? defaultValue : L"";
  if (section && key && file && *file) {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    if (auto text = ReadText(Utf8(file)))
      if (auto found = Lookup(SplitLines(*text), section, key)) result = *found;
  }
  value = result;
  return static_cast<DWORD>(value.size());
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  std::wstring value;
  GetPrivateProfileStringW(section, key, defaultValue, value, file);
  // The value is cut to size - 1 characters plus a NUL. For example, size 4 and "hello" give "hel"
  // and a return of 3.
  const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::wmemcpy(buffer, value.data(), n);
  buffer[n] = L'\0';
  return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section || !*section || !file || !*file) return FALSE;
  // These characters would change the file's structure when it is read back: ']' in a section
  // name, a line break, or '=' in a key. An empty key is refused as well.
  if (std::wcschr(section, L']') || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      (key && (!*key || std::wcschr(key, L'='))))
    return FALSE;
  std::lock_guard<std::mutex> lock(g_profileMutex);
  const std::string path = Utf8(file);
  std::vector<std::wstring> lines;
  int error = 0;
  // A missing file starts out empty, while any other read error fails without writing.
  if (auto text = ReadText(path, &error)) lines = SplitLines(*text);
  else if (error != ENOENT) return FALSE;

  // Locate the section: its header line and the end of its body.
  size_t header = lines.size(), end = lines.size();
  // header is the first matching header, and end is the next header after it or the end of the
  // file. Only that first occurrence is edited. For example, in "[a]", "x=1", "[b]", header is 0
  // and end is 2.
  for (size_t i = 0; i < lines.size(); ++i) {
    auto s = SectionOf(lines[i]);
    if (!s) continue;
    if (header != lines.size()) {
      end = i;
      break;
    }
    if (SameName(*s, section)) header = i;
  }
  const bool found = header != lines.size();

  if (!key) {
    // A null key removes the whole first occurrence of the section. A section that is absent
    // counts as success and nothing is written.
    if (!found) return TRUE;
    lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
  } else {
    size_t keyLine = lines.size();
    if (found) {
      for (size_t i = header + 1; i < end; ++i)
        if (auto k = KeyOf(lines[i]); k && SameName(*k, key)) {
          keyLine = i;
          break;
        }
    }
    const std::wstring entry = std::wstring(key) + L"=" + (value ? value : L"");
    if (!value) {
      // A null value deletes the key's line. A key that is absent counts as success and nothing is
      // written.
      if (keyLine == lines.size()) return TRUE;
      lines.erase(lines.begin() + static_cast<long>(keyLine));
    } else if (keyLine != lines.size()) {
      lines[keyLine] = entry;
    } else if (found) {
      // The new line goes before any trailing blank lines, so they stay as the gap before the next
      // section. For example, in "[a]", "x=1", "", "[b]", at moves from 3 to 2.
      size_t at = end;  // after the last non-blank line of the section
      while (at > header + 1 && Trim(lines[at - 1]).empty()) --at;
      lines.insert(lines.begin() + static_cast<long>(at), entry);
    } else {
      // A section that does not exist is added at the end of the file along with its key.
      lines.push_back(L"[" + std::wstring(section) + L"]");
      lines.push_back(entry);
    }
  }
  std::wstring text;
  for (const auto& line : lines) text += line + L"\r\n";
  return WriteAtomically(path, text) ? TRUE : FALSE;
}
