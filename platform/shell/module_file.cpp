/*
 * Turns addresses into module handles with dladdr, taking the mapped base of the object that
 * contains the address as its handle. It turns a handle back into a path by finding the line of
 * /proc/self/maps whose range holds that base.
 */
#include "platform/shell/module_file.h"

#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "platform/win32/codepage.h"

HMODULE GetModuleHandleFromAddress(const void* address) {
  Dl_info info{};
  if (!address || ::dladdr(address, &info) == 0 || !info.dli_fbase) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

std::wstring GetModuleFilePath(HMODULE module) {
  if (!module) return {};
  const auto target = reinterpret_cast<std::uintptr_t>(module);
  // The kernel's list of mappings names each file with its absolute path, whatever path the
  // module was loaded by.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode;
    // Lines with fewer than five fields are skipped.
    if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
    const size_t dash = range.find('-');
    if (dash == std::string::npos) continue;
    const std::uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
    const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (target < start || target >= end) continue;
    std::string path;
    std::getline(fields >> std::ws, path);
    // The first mapping whose range covers the handle decides: an anonymous or pseudo mapping such
    // as [heap] gives an empty path instead of searching on.
    if (path.empty() || path.front() != '/') return {};
    return DecodeCodePage(CP_UTF8, path);
  }
  return {};
}
