// What the PDF compression benchmarks share: the `gs` command line they compare against (the
// engine's argument list after its program-name element, plus -dBATCH), medians, and the
// program folder that holds the job helper.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text_util.h"
#include "modules/pdf_compress/pdf_compress.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/process.h"

namespace gsbench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline bool RunGsCommandLine(const fs::path& input, const fs::path& output, int mode, int resolution, bool downsample) {
  std::vector<std::string> list = BuildCompressArguments(input.string(), output.string(), mode, resolution, downsample, "");
  list.push_back("-dBATCH");
  ProcessStartInfo start;
  start.program = L"/usr/bin/gs";
  for (size_t i = 1; i < list.size(); ++i) start.args.push_back(Utf8ToWide(list[i]));
  PROCESS_INFORMATION info;
  if (StartProcess(start, &info) != ERROR_SUCCESS) return false;
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return code == 0;
}

// $QX_PROGRAM_DIR, else the build's program folder beside the benchmark's own folder.
inline std::string ProgramFolder() {
  if (const char* dir = std::getenv("QX_PROGRAM_DIR")) return dir;
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  const std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return fs::path(exe).parent_path().parent_path().string() + "/bin";
}

}  // namespace gsbench
