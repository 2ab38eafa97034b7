/*
 * Win32 file mappings backed by shared memory. A mapping object holds either a named object file,
 * which other handles can open by name, or an anonymous memfd. MapViewOfFile maps a page-aligned
 * range and records it in a global table, keyed by the address it returns. UnmapViewOfFile accepts
 * only an address from that table and uses the recorded base and span.
 */
#include "platform/win32/file_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/win32/kernel_handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/runtime_dir.h"

namespace qxwin {
namespace {

class FileMapping : public KernelObject {
 public:
  ~FileMapping() override {
    if (privateFd >= 0) ::close(privateFd);
  }
  // Named mappings use the named file's descriptor; unnamed ones use the memfd.
  int fd() const { return file.fd() >= 0 ? file.fd() : privateFd; }
  NamedObjectFile file;
  int privateFd = -1;
  bool writable = true;
};

struct Views {
  std::mutex mu;
  // The key is the address handed to the caller, which may lie past the start of the mapped
  // region.
  std::map<std::uintptr_t, std::pair<void*, size_t>> byAddress;  // address -> (base, length)
};

Views& AllViews() {
  // Kept on the heap and never freed, so unmapping still works while statics are being destroyed.
  static Views* views = new Views;
  return *views;
}

}  // namespace
}  // namespace qxwin

using namespace qxwin;

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  const std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  // Only page-file-backed mappings (INVALID_HANDLE_VALUE) with a nonzero size are accepted.
  if (file != INVALID_HANDLE_VALUE || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto mapping = std::make_shared<FileMapping>();
  mapping->writable = (protect & PAGE_READWRITE) != 0;
  bool existed = false;
  if (name && *name) {
    if (!mapping->file.Open("map", name, true, &existed)) {
      SetLastError(Win32ErrorFromErrno(errno));
      return nullptr;
    }
  } else {
    mapping->privateFd = ::memfd_create("qx-mapping", MFD_CLOEXEC);
    if (mapping->privateFd < 0) {
      SetLastError(Win32ErrorFromErrno(errno));
      return nullptr;
    }
  }
  // An existing named object keeps its size, so the size requested here applies only to its first
  // creator.
  if (!existed && ::ftruncate(mapping->fd(), static_cast<off_t>(size)) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  HANDLE handle = AddHandle(std::move(mapping));
  // ERROR_ALREADY_EXISTS still comes with a valid handle, as on Windows.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto mapping = std::make_shared<FileMapping>();
  mapping->writable = (desiredAccess & FILE_MAP_WRITE) != 0;
  if (!mapping->file.Open("map", name, false, nullptr)) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno));
    return nullptr;
  }
  return AddHandle(std::move(mapping));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
  auto object = HandleObjectAs<FileMapping>(mapping);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  if (write && !object->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st;
  if (::fstat(object->fd(), &st) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
  // The view must fit inside the object's current size; with 0 bytes the view runs to the end.
  if (offset >= total || (bytes != 0 && offset + bytes > total)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const size_t length = bytes ? bytes : static_cast<size_t>(total - offset);
  const long page = ::sysconf(_SC_PAGESIZE);
  // mmap needs a page-aligned offset. With 4096-byte pages and offset 5000, the map starts at 4096
  // and grows by 904 bytes, and the caller gets mem + 904.
  const std::uint64_t base = offset - offset % static_cast<std::uint64_t>(page);
  const size_t span = length + static_cast<size_t>(offset - base);
  void* mem = ::mmap(nullptr, span, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED,
                     object->fd(), static_cast<off_t>(base));
  if (mem == MAP_FAILED) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  char* view = static_cast<char*>(mem) + (offset - base);
  auto& views = AllViews();
  std::lock_guard<std::mutex> lk(views.mu);
  views.byAddress[reinterpret_cast<std::uintptr_t>(view)] = {mem, span};
  return view;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  std::pair<void*, size_t> region;
  {
    auto& views = AllViews();
    std::lock_guard<std::mutex> lk(views.mu);
    auto it = views.byAddress.find(reinterpret_cast<std::uintptr_t>(address));
    if (it == views.byAddress.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    region = it->second;
    views.byAddress.erase(it);
  }
  // The table entry is removed under the lock, and munmap runs after it is released.
  return ::munmap(region.first, region.second) == 0 ? TRUE : FALSE;
}
