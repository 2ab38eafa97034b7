#include "platform/win32/runtime_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/codepage.h"

namespace qxwin {
namespace {

std::atomic<unsigned> g_peerUidOverride{0xFFFFFFFFu};

// Makes sure path is a folder of ours that nobody else can enter, creating it when missing.
bool EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    errno = EACCES;
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string SafeName(std::wstring_view name) {
  const std::string utf8 = EncodeCodePage(CP_UTF8, name);
  std::string out;
  for (unsigned char c : utf8) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || (c == '.' && !out.empty());
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  if (out.size() > 64) {
    // FNV-1a over the UTF-8 bytes: stable across processes and runs.
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : utf8) {
      h ^= c;
      h *= 1099511628211ULL;
    }
    char digest[24];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 40) + "~" + digest;
  }
  return out;
}

class GateLock {
 public:
  explicit GateLock(const std::string& folder) {
    fd_ = ::open((folder + "/.gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~GateLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Where the runtime folder goes without XDG_RUNTIME_DIR: $TMPDIR when it names an absolute
// folder, else /tmp.
std::string SharedTmpRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') {
    const std::string folder = std::string(xdg) + "/qxpdf";
    return EnsurePrivateFolder(folder) ? folder : std::string();
  }
  // In the shared /tmp the well-known name is used only when it is a real folder of ours that
  // nobody else can enter; someone may have made it first to lock us out or to listen in.
  const std::string folder = SharedTmpRoot() + "/qxpdf-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0) {
      return folder;
    }
  }
  // Else a private folder of this process (a later instance then cannot find this one, which is
  // the lesser harm), made once and kept for the run.
  static std::mutex mutex;
  static std::string fallback;
  std::lock_guard<std::mutex> lock(mutex);
  struct stat st;
  if (!fallback.empty() && fallback.rfind(folder + "-", 0) == 0 && ::lstat(fallback.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
    return fallback;
  std::string made = folder + "-XXXXXX";
  if (!::mkdtemp(made.data())) {
    fallback.clear();
    return {};
  }
  fallback = made;
  return fallback;
}

std::string RuntimeObjectPath(std::string_view kind, std::wstring_view name) {
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  std::string path = folder + "/" + std::string(kind) + "-" + SafeName(name);
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    errno = ENAMETOOLONG;
    return {};
  }
  return path;
}

NamedObjectFile::~NamedObjectFile() { Close(); }

bool NamedObjectFile::Open(std::string_view kind, std::wstring_view name, bool create,
                           bool* existed) {
  Close();
  if (existed) *existed = false;
  const std::string path = RuntimeObjectPath(kind, name);
  if (path.empty()) return false;
  GateLock gate(FolderOf(path));
  if (!gate.ok()) return false;
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EACCES;
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds it: a new object, or the file of a holder that has ended.
    if (!create) {
      ::unlink(path.c_str());
      ::close(fd);
      errno = ENOENT;
      return false;
    }
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return false;
    }
  } else if (existed) {
    *existed = true;
  }
  // Every holder keeps a shared lock; under the gate nobody else converts locks meanwhile.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void NamedObjectFile::Close() {
  if (fd_ < 0) return;
  {
    GateLock gate(FolderOf(path_));
    // Only the last holder gets the exclusive lock; it removes the name.
    if (gate.ok() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    ::close(fd_);
  }
  fd_ = -1;
  path_.clear();
}

unsigned ExpectedPeerUid() {
  const unsigned over = g_peerUidOverride.load();
  return over != 0xFFFFFFFFu ? over : static_cast<unsigned>(::geteuid());
}

void SetExpectedPeerUidForTest(unsigned uid) { g_peerUidOverride.store(uid); }

bool PeerHasExpectedUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
         static_cast<unsigned>(cred.uid) == ExpectedPeerUid();
}

}  // namespace qxwin
