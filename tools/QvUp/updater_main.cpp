// QvUp.exe /appfile=<program> /oversea=<n> /ppid=<process id> /urlbasemain=<address> /verinfo=<text>
//
// Checks that it got exactly these five arguments, in this order, appends them (one a line) to
// the file QXPDF_UPDATER_RECORD names, shows one message (a window where a display is open,
// else a line on standard error) and exits: 0, or 2 for unusable arguments. It never
// downloads, replaces or starts anything: updates come with the system's packages.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/win32/message_box.h"

namespace {

constexpr const char* kKeys[] = {"/appfile=", "/oversea=", "/ppid=", "/urlbasemain=", "/verinfo="};
constexpr wchar_t kTitle[] = L"Tamblevort PDF File Compressor - Update";

bool Usable(int argc, char** argv) {
  if (argc != 6) return false;
  for (int i = 0; i < 5; ++i) {
    if (std::strncmp(argv[i + 1], kKeys[i], std::strlen(kKeys[i])) != 0) return false;
  }
  const char* program = argv[1] + std::strlen(kKeys[0]);
  const char* pid = argv[3] + std::strlen(kKeys[2]);
  if (program[0] != '/' || !*pid) return false;
  for (const char* p = pid; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

void Record(int argc, char** argv) {
  const char* file = std::getenv("QXPDF_UPDATER_RECORD");
  if (!file || !*file) return;
  if (FILE* out = std::fopen(file, "a")) {
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Record(argc, argv);
  const bool usable = Usable(argc, argv);
  SOUI::SGtkBackend::InitDisplay();
  const wchar_t* text =
      usable ? L"Updates of Tamblevort PDF File Compressor come with your system's packages. "
               L"Please install the new version with your package manager."
             : L"The updater was started with arguments it cannot use. Updates of Tamblevort PDF File "
               L"Compressor come with your system's packages.";
  MessageBoxW(nullptr, text, kTitle, MB_OK | (usable ? MB_ICONINFORMATION : MB_ICONERROR));
  return usable ? 0 : 2;
}
