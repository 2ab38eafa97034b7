// Interim forms until the core services are on main; replaced by calls into core/.
#include "modules/image_compress/img_core_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace imgcore {

// Each wchar_t is taken as one code point and written in one to four bytes by its size: 0xE9 is
// below 0x800, so it becomes 0xC3 then 0xA9.
std::string ToUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The count of continuation bytes comes from the lead byte's high bits: 0xC3>>5 is 6, so n is
    // 1. A stray continuation byte, or a lead from 0xF8 up, gives -1.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // An unknown lead, or a sequence that would run past the end, becomes U+FFFD and skips one
    // byte only.
    if (n < 0 || i + static_cast<std::size_t>(n) >= text.size() + (n == 0 ? 1 : 0)) {
      out += L'\uFFFD';
      ++i;
      continue;
    }
    // The lead keeps its low 6-n bits and each continuation byte adds six more: 0xC3 0xA9 gives 3,
    // then (3<<6)|0x29 = 0xE9.
    std::uint32_t c = n == 0 ? b : (b & (0x3F >> n));
    for (int k = 1; k <= n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += static_cast<wchar_t>(c);
    i += static_cast<std::size_t>(n) + 1;
  }
  return out;
}

// Without HOME this is /tmp, and the folder's existence is not checked.
std::wstring DesktopFolder() {
  const char* home = std::getenv("HOME");
  return FromUtf8(home ? std::string(home) + "/Desktop" : std::string("/tmp"));
}

std::wstring BaseNameS(const std::wstring& path) {
  const auto slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return {};
  std::wstring name = path.substr(slash + 1);
  const auto dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// Errors land in ec and nothing throws; a folder that already existed also gives true.
bool CreateFolderTree(const std::wstring& folder) {
  std::error_code ec;
  const std::filesystem::path p(ToUtf8(folder));
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

std::wstring ReserveUniqueFileName(const std::wstring& path) {
  const auto slash = path.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
  const std::wstring base = BaseNameS(path);
  const auto dot = path.rfind(L'.');
  const std::wstring ext = dot == std::wstring::npos ? L"" : path.substr(dot + 1);
  for (int i = 0; i < 100000; ++i) {
    // Try 0 is the path itself, and the suffixes start at _0: when /a/pic.jpg is taken,
    // /a/pic_0.jpg comes next.
    const std::wstring candidate = i == 0 ? path : folder + base + L"_" + std::to_wstring(i - 1) + L"." + ext;
    const int fd = ::open(ToUtf8(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Any other failure returns the candidate with no file made; after 100000 taken names the path
    // itself comes back.
    if (errno != EEXIST) return candidate;
  }
  return path;
}

}  // namespace imgcore
