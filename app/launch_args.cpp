/*
 * Reads the launch list that a verb names and turns it into an import. The list is a file in the
 * temp folder with a 16-character alphanumeric name, each line being base64 of a NUL-terminated
 * UTF-16LE path. ReadLaunchListFile sorts lines into paths, too-long ones and duplicates, then
 * deletes the file; ReadLaunchFileList shows the dialogs; ProcessLaunchArgs raises the window,
 * asks before a module switch and posts the import.
 */
#include "app/launch_args.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "platform/win32/base64.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/fileapi.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"

namespace {

struct VerbEntry {
  const wchar_t* verb;
  int moduleId;
};

// Verbs compare case-sensitively; any verb missing here gives kModuleOther, which
// IsKnownLaunchVerb refuses.
constexpr VerbEntry kVerbs[] = {
    {L"compresspdf", kModulePdfCompress},  {L"compressvideo", kModuleVideoCompress},
    {L"compressimage", kModuleImageCompress}, {L"image2pdf", kModuleImageToPdf},
    {L"pdf2image", kModulePdfToImage},
};

// The list file's path; empty when the name is refused or there is no data folder.
std::wstring ListFilePath(const std::wstring& name) {
  // Checking the name first keeps separators and dots out, so only a file directly in the temp
  // folder can be named.
  if (!IsValidLaunchListName(name)) return {};
  const SOUI::SStringW temp = GetTempFolder();
  if (temp.IsEmpty()) return {};
  return temp.ToStd() + name;
}

// Reads a regular file of the user, at most kMaxLaunchListBytes, without following a link.
// False when it is anything else or cannot be read.
bool ReadOwnRegularFile(const std::wstring& path, std::string& bytes) {
  const std::string native = WideToUtf8(path);
  // O_NONBLOCK: a FIFO planted under the name must not block the UI thread.
  const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            static_cast<std::uintmax_t>(st.st_size) <= kMaxLaunchListBytes;
  if (ok) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
      if (bytes.size() > kMaxLaunchListBytes) {  // grew while we read it
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

// One line's path; false for a line that does not decode to a path.
bool DecodeLine(std::string_view line, std::wstring& path) {
  // A CRLF line loses its carriage return; an empty line is skipped.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return false;
  // Base64 text is ASCII, so widening each byte is enough for the decoder.
  const std::wstring text(line.begin(), line.end());
  DWORD size = 0;
  // The first call only reports the decoded size; the second fills the buffer and sets size to the
  // bytes written.
  if (!CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                            nullptr, nullptr)) {
    return false;
  }
  std::string bytes(size, '\0');
  if (!CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr)) {
    return false;
  }
  bytes.resize(size);
  if (bytes.size() < 2) return false;
  // The last whole unit is the terminating NUL; an odd last byte is ignored.
  const size_t units = bytes.size() / 2;
  // E.g. 6 or 7 decoded bytes are 3 units, of which the first 2 form the path.
  const std::string_view content(bytes.data(), (units - 1) * 2);
  // A NUL inside the path would cut it short into another path: such a line is no path.
  for (size_t i = 0; i + 1 < content.size(); i += 2) {
    if (content[i] == 0 && content[i + 1] == 0) return false;
  }
  path = Utf16LEBytesToWide(content);
  return true;
}

void ShowListRefused() {
  SOUI::SDlgTipChina box(L"提示", L"确定", L"");
  box.AddLine(L"无法读取导入的文件列表");
  box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
}

void ShowListFailures(const LaunchListContent& content) {
  SOUI::FailureMap failures;
  if (!content.tooLong.empty()) failures[kReasonTooLong] = content.tooLong;
  if (!content.duplicates.empty()) failures[kReasonDuplicate] = content.duplicates;
  SOUI::SStringW message;
  message.Format(TranslateText(L"%d 个文件导入失败，请检查失败原因").c_str(),
                 static_cast<int>(content.tooLong.size() + content.duplicates.size()));
  SOUI::SDlgErrorResult dialog(0, message, failures, L"", L"提示");
  dialog.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
}

}  // namespace

int LaunchVerbModuleId(const std::wstring& verb) {
  for (const VerbEntry& entry : kVerbs) {
    if (verb == entry.verb) return entry.moduleId;
  }
  return kModuleOther;
}

bool IsKnownLaunchVerb(const std::wstring& verb) { return LaunchVerbModuleId(verb) != kModuleOther; }

bool IsValidLaunchListName(const std::wstring& name) {
  // E.g. "Ab3" fails on length; 16 letters and digits pass, and a dot, slash or any other
  // character fails.
  if (name.size() != 16) return false;
  return std::all_of(name.begin(), name.end(), [](wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
  });
}

void DeleteLaunchListFile(const std::wstring& name) {
  const std::wstring path = ListFilePath(name);
  if (!path.empty() && PathFileExistsW(path.c_str())) DeleteFileW(path.c_str());
}

LaunchListContent ReadLaunchListFile(const std::wstring& name) {
  LaunchListContent content;
  if (!IsValidLaunchListName(name)) {
    content.refused = true;
    return content;
  }
  const std::wstring path = ListFilePath(name);
  if (path.empty()) return content;
  const SOUI::SStringW temp = GetTempFolder();
  // A missing folder or file gives empty content with refused false, so no dialog follows.
  if (!PathIsDirectoryW(temp.c_str()) || !PathFileExistsW(path.c_str())) return content;

  std::string bytes;
  if (ReadOwnRegularFile(path, bytes)) {
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::wstring entry;
      if (DecodeLine(std::string_view(bytes).substr(start, end - start), entry)) {
        // Each decoded path lands in one list: too long first, then duplicate of an earlier kept
        // path, else kept in file order.
        if (entry.size() > kMaxLaunchPathLength) {
          content.tooLong.push_back(entry);
        } else if (std::find(content.paths.begin(), content.paths.end(), entry) != content.paths.end()) {
          content.duplicates.push_back(entry);
        } else {
          content.paths.push_back(entry);
        }
      }
      // A last line without a newline ends at the string's end; start then passes the size and the
      // loop stops.
      start = end + 1;
    }
  } else {
    content.refused = true;
  }
  // Deleted whether or not it could be read, so a list is used once.
  DeleteFileW(path.c_str());
  return content;
}

std::vector<std::wstring>* ReadLaunchFileList(const std::wstring& name) {
  LaunchListContent content = ReadLaunchListFile(name);
  if (content.refused) ShowListRefused();
  // Too-long paths are always reported; duplicates only from three on, so two duplicates alone
  // show nothing.
  if (!content.tooLong.empty() || content.duplicates.size() >= 3) ShowListFailures(content);
  // The caller owns the returned vector, which is empty when nothing was kept.
  return new std::vector<std::wstring>(std::move(content.paths));
}

void ProcessLaunchArgs(const std::vector<std::wstring>& args, ILaunchHost& host) {
  if (args.size() < 2) return;
  const int target = LaunchVerbModuleId(args[0]);
  std::vector<std::wstring>* paths = ReadLaunchFileList(args[1]);
  // The window is raised even when the list yields nothing.
  host.RaiseMainWindow();
  if (paths->empty() || target == kModuleOther) {
    delete paths;
    return;
  }
  const int current = host.CurrentModuleId();
  // Leaving another module needs the user's consent; refusing drops the list.
  if (IsModuleIdInRange(current) && current != target) {
    if (!host.ConfirmLeave(target)) {
      delete paths;
      return;
    }
    host.SwitchModuleAgreed(target);
  }
  OutputDebugStringW(FormatWString(L"launch import: module %d, %d files\n", target, static_cast<int>(paths->size())).c_str());
  host.PostImport(paths, target);
}
