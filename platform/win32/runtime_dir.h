// The per-user runtime folder that holds named kernel objects (mutexes, file mappings, named
// pipes) and the sockets through which other processes find our windows.
//
// It is "$XDG_RUNTIME_DIR/qxpdf" when XDG_RUNTIME_DIR names an absolute folder, created 0700
// and used only when it is a real folder (no symbolic link) owned by the effective user (its
// access for others is taken away). Without XDG_RUNTIME_DIR it is "/tmp/qxpdf-<uid>" ($TMPDIR
// in place of /tmp when set), used only when it is a real folder of the effective user with no
// access for others; when someone else made that name first, a private folder
// "/tmp/qxpdf-<uid>-XXXXXX" (mkdtemp) made once for the process takes its place (a later
// instance then cannot find this one). So only the same user
// can open, lock or connect to what it holds. The location is read from the environment on
// every call.
#pragma once

#include <string>
#include <string_view>

namespace qxwin {

// The folder, created when missing; empty (errno set) when no private folder can be had.
std::string RuntimeFolder();

// The path of a named object in the folder: "<folder>/<kind>-<name>" with the name made safe
// for a file name (bytes outside [A-Za-z0-9_.-] as %XX of their UTF-8; a long name as a
// digest). Empty when the folder cannot be used or the path would not fit a socket address.
std::string RuntimeObjectPath(std::string_view kind, std::wstring_view name);

// A file in the runtime folder whose existence, for as long as any process holds it open, is
// the existence of a named object. Opening and closing are serialised across processes by a
// gate lock in the folder; each holder keeps a shared lock on the file, so "someone else holds
// it" is "an exclusive lock cannot be taken". The last holder to close removes the file.
class NamedObjectFile {
 public:
  NamedObjectFile() = default;
  ~NamedObjectFile();
  NamedObjectFile(const NamedObjectFile&) = delete;
  NamedObjectFile& operator=(const NamedObjectFile&) = delete;

  // Creates or opens the object. *existed tells whether another holder had it already (a
  // file left by a process that ended counts as absent and starts empty). With create false
  // a missing object fails with ENOENT. Returns false with errno set on failure.
  bool Open(std::string_view kind, std::wstring_view name, bool create, bool* existed);
  void Close();

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The effective user id that peers must have. Tests may pretend to be another user so that a
// real peer of this user is refused; 0xFFFFFFFF returns to the real effective user id.
unsigned ExpectedPeerUid();
void SetExpectedPeerUidForTest(unsigned uid);
// Whether the peer of a connected Unix socket runs as the expected user (SO_PEERCRED).
bool PeerHasExpectedUid(int fd);

}  // namespace qxwin
