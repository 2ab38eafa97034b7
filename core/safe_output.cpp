#include "core/safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/text_util.h"

namespace {

constexpr char kWorkPrefix[] = ".qxpdf-";
constexpr char kWorkSuffix[] = ".part";
constexpr char kScratchPrefix[] = "qx-job-";
constexpr char kJournalSuffix[] = ".job";
// Candidates tried for one final name.
constexpr int kMaxCandidates = 65535;
constexpr mode_t kFolderMode = kOwnFolderMode;

std::mutex g_seamMutex;
std::function<int(size_t)> g_writeFault;
std::function<void(int, const std::string&)> g_workFileHook;
std::atomic<int> g_firstRoad{0};

enum Road { kRoadRename = 0, kRoadLink = 1, kRoadPlaceholder = 2 };

int WriteFaultFor(size_t size) {
  std::lock_guard<std::mutex> lock(g_seamMutex);
  return g_writeFault ? g_writeFault(size) : 0;
}

std::string Utf8(const std::wstring& s) { return WideToUtf8(s); }

bool WorkFileName(const std::string& name) {
  const size_t p = sizeof kWorkPrefix - 1, s = sizeof kWorkSuffix - 1;
  return name.size() > p + s && name.compare(0, p, kWorkPrefix) == 0 &&
         name.compare(name.size() - s, s, kWorkSuffix) == 0 && name.find('/') == std::string::npos;
}

bool WriteAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    const int injected = WriteFaultFor(left);
    if (injected != 0) {
      errno = injected;
      return false;
    }
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {  // a write that takes nothing would never end
      errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The start time of a process (clock ticks since boot, field 22 of /proc/PID/stat); 0 when
// the process does not exist.
unsigned long long ProcessStartTime(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!in || !std::getline(in, text)) return 0;
  const size_t close = text.rfind(')');  // the command name may hold spaces and parentheses
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Fields from the state (3) on; the start time is field 22.
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return 0;
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

// Journal lines hold paths; a path may hold any byte but NUL, so '%' and line ends are escaped.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%') out += "%25";
    else if (c == '\n') out += "%0A";
    else if (c == '\r') out += "%0D";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = tmp && *tmp == '/' ? tmp : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Opens a folder that the user named: not through a symbolic link, unless the link is the
// user's own or root's (a link someone else planted is never followed).
int OpenNamedFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR)) return fd;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    errno = EPERM;
    return -1;
  }
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes a folder entry that a journal names, when it is still what we made: a work file
// (regular, ours, of the work-file form), an empty placeholder of ours, or a scratch folder.
enum class Leftover { kWork, kPlaceholder, kScratch };
void RemoveLeftover(const std::string& path, Leftover kind) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  const int dir = OpenNamedFolder(folder);
  if (dir < 0) return;
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid()) {
    switch (kind) {
      case Leftover::kWork:
        if (S_ISREG(st.st_mode) && WorkFileName(name)) ::unlinkat(dir, name.c_str(), 0);
        break;
      case Leftover::kPlaceholder:
        if (S_ISREG(st.st_mode) && st.st_size == 0) ::unlinkat(dir, name.c_str(), 0);
        break;
      case Leftover::kScratch:
        if (S_ISDIR(st.st_mode) && name.rfind(kScratchPrefix, 0) == 0) RemoveTreeAt(dir, name);
        break;
    }
  }
  ::close(dir);
}

// What the journal knows a made folder by: "DEV INO birth SEC NSEC", else, where the file system
// keeps no birth time, "DEV INO change SEC NSEC". Device and inode alone do not do: ext4 gives
// a folder made again under the same name the freed inode at once. A folder's change time moves
// whenever an entry is added or removed inside it, so by that a folder is known only while
// nothing was ever put into it. Empty when the folder cannot be examined.
std::string FolderIdentity(int dirFd, const char* name, int flags) {
  struct statx stx {};
  if (::statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return {};
  const bool born = (stx.stx_mask & STATX_BTIME) != 0;
  const statx_timestamp& t = born ? stx.stx_btime : stx.stx_ctime;
  return std::to_string(makedev(stx.stx_dev_major, stx.stx_dev_minor)) + " " + std::to_string(stx.stx_ino) +
         (born ? " birth " : " change ") + std::to_string(t.tv_sec) + " " + std::to_string(t.tv_nsec);
}

// Removes a folder that a batch of an ended process made, when it is still that folder (ours,
// not a link, the same identity) and empty. True when it went.
bool RemoveMadeFolder(const std::string& path, const std::string& identity) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return false;
  const int dir = OpenNamedFolder(slash == 0 ? "/" : path.substr(0, slash));
  if (dir < 0) return false;
  const std::string name = path.substr(slash + 1);
  struct stat st {};
  const bool removed = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                       st.st_uid == ::geteuid() && FolderIdentity(dir, name.c_str(), 0) == identity &&
                       ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;  // fails (and keeps it) unless empty
  ::close(dir);
  return removed;
}

}  // namespace

// ---- Journal

// One job's entry in the journal folder: what must go if the process dies while it runs. A
// batch keeps one too, for the folders it made ("folder": FolderIdentity() and path), which go
// at the next start when the batch never ended and they are still that folder and empty.
struct COutputJournal {
  std::mutex mutex;
  std::string entry;  // the entry's path; empty when there is no journal
  std::string scratch;
  std::vector<std::string> work;
  std::vector<std::string> placeholders;
  std::vector<std::string> made;  // FolderIdentity() and the escaped path

  COutputJournal() {
    static std::atomic<unsigned> sequence{0};
    const std::wstring folder = OutputJournalFolder();
    if (folder.empty()) return;
    const std::string dir = Utf8(folder);
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    entry = dir + std::to_string(::getpid()) + "-" + std::to_string(sequence++) + kJournalSuffix;
  }
  ~COutputJournal() {
    if (!entry.empty()) ::unlink(entry.c_str());
  }

  // Rewrites the entry (through a temporary name and a rename, so it is never half written).
  void Save() {
    if (entry.empty()) return;
    static const unsigned long long started = ProcessStartTime(::getpid());
    std::string text = "pid " + std::to_string(::getpid()) + "\nstart " + std::to_string(started) + "\n";
    if (!scratch.empty()) text += "scratch " + Escape(scratch) + "\n";
    for (const auto& w : work) text += "work " + Escape(w) + "\n";
    for (const auto& p : placeholders) text += "placeholder " + Escape(p) + "\n";
    for (const auto& m : made) text += "folder " + m + "\n";
    const std::string temp = entry + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool ok = WriteAll(fd, text.data(), text.size());
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), entry.c_str()) != 0) ::unlink(temp.c_str());
  }

  void Add(std::vector<std::string>& list, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(path);
    Save();
  }
  // Nothing left to clean: the entry goes (a later Add writes it again).
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    scratch.clear();
    work.clear();
    placeholders.clear();
    made.clear();
    if (!entry.empty()) ::unlink(entry.c_str());
  }
  void Drop(std::vector<std::string>& list, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == path) {
        list.erase(it);
        break;
      }
    }
    Save();
  }
};

std::wstring OutputJournalFolder() {
  const SOUI::SStringW data = GetDataFolder();
  return data.IsEmpty() ? std::wstring() : data.ToStd() + L"jobs/";
}

int CleanInterruptedJobs() {
  const std::wstring folder = OutputJournalFolder();
  if (folder.empty()) return 0;
  const std::string dir = Utf8(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) names.push_back(e->d_name);
  ::closedir(d);

  int cleaned = 0;
  // Folders that batches made go after every entry's work files: a folder is removed only when
  // nothing is left in it.
  struct Made {
    std::string path;
    std::string identity;
  };
  std::vector<Made> made;
  for (const std::string& name : names) {
    const bool isEntry = name.size() > 4 && name.compare(name.size() - 4, 4, kJournalSuffix) == 0;
    const bool isTemp = name.size() > 8 && name.compare(name.size() - 8, 8, ".job.tmp") == 0;
    if (!isEntry && !isTemp) continue;
    const std::string path = dir + name;
    const long ownerPid = std::strtol(name.c_str(), nullptr, 10);
    if (isTemp) {
      if (ownerPid > 0 && ProcessStartTime(ownerPid) == 0) ::unlink(path.c_str());
      continue;
    }
    std::ifstream in(path);
    long pid = 0;
    unsigned long long start = 0;
    std::vector<std::pair<std::string, std::string>> items;
    std::string line;
    while (std::getline(in, line)) {
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      const std::string key = line.substr(0, space), value = line.substr(space + 1);
      if (key == "pid") pid = std::strtol(value.c_str(), nullptr, 10);
      else if (key == "start") start = std::strtoull(value.c_str(), nullptr, 10);
      else items.emplace_back(key, value);
    }
    if (pid <= 0) pid = ownerPid;
    // A process of that id that started at the recorded time is still running this job.
    const unsigned long long now = pid > 0 ? ProcessStartTime(pid) : 0;
    if (now != 0 && (start == 0 || now == start)) continue;
    for (const auto& [key, value] : items) {
      if (key == "work") RemoveLeftover(Unescape(value), Leftover::kWork);
      else if (key == "placeholder") RemoveLeftover(Unescape(value), Leftover::kPlaceholder);
      else if (key == "scratch") RemoveLeftover(Unescape(value), Leftover::kScratch);
      else if (key == "folder") {
        std::istringstream fields(value);
        std::string dev, ino, kind, sec, nsec, folder;
        if (fields >> dev >> ino >> kind >> sec >> nsec && fields.get() == ' ' && std::getline(fields, folder))
          made.push_back({Unescape(folder), dev + " " + ino + " " + kind + " " + sec + " " + nsec});
      }
      // Entries of earlier versions name made folders by device and inode alone ("made"): a folder
      // the user made again under that name may have the same ones, so those folders stay.
    }
    ::unlink(path.c_str());
    ++cleaned;
  }
  // Deepest first, whatever order the entries were read in: a folder made inside another one
  // (perhaps by another batch) goes before it. Another pass follows one that removed a folder,
  // for paths that reach a folder through a link and so are not as deep as it is.
  auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
  std::stable_sort(made.begin(), made.end(),
                   [&](const Made& a, const Made& b) { return depth(a.path) > depth(b.path); });
  for (bool removed = true; removed;) {
    removed = false;
    for (auto it = made.begin(); it != made.end();) {
      if (RemoveMadeFolder(it->path, it->identity)) {
        it = made.erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
  }
  return cleaned;
}

// ---- Texts and modes

const wchar_t* OutputFailureText(OutputFailure failure) {
  switch (failure) {
    case OutputFailure::kNone: return L"";
    case OutputFailure::kFolder: return L"当前路径下无法创建文件，请更换输出目录";
    case OutputFailure::kPath: return L"输出路径错误";
    case OutputFailure::kNoSpace: return L"硬件(磁盘)存储空间不足";
    case OutputFailure::kWrite: return L"写入文件失败";
    case OutputFailure::kRead: return L"读取文件失败";
  }
  return L"";
}

OutputFailure OutputFailureOfErrno(int error) {
  return error == ENOSPC || error == EDQUOT ? OutputFailure::kNoSpace : OutputFailure::kWrite;
}

mode_t OutputModeFromSource(const std::wstring& sourcePath) {
  struct stat st {};
  if (sourcePath.empty() || ::stat(Utf8(sourcePath).c_str(), &st) != 0) return 0666;
  return st.st_mode & 0666;
}

std::wstring COutputName::Candidate(int n) const {
  std::wstring name = title;
  if (n > 0 && style == kNumbered) name += L"(" + std::to_wstring(n) + L")";
  if (n > 0 && style == kUnderscore) name += L"_" + std::to_wstring(n - 1);
  if (!extension.empty()) name += L"." + extension;
  return name;
}

// ---- Folders

COutputFolder::~COutputFolder() {
  if (fd_ < 0) return;
  // The outputs' data went to disk at their commits; their names go with the folder, once it
  // is no longer used (one sync for a folder of many pictures, not one per picture), so a
  // power cut after the batch cannot take back a file reported as written. Some file systems
  // refuse to sync a folder: the names are there all the same, so that is no failure.
  if (published_) ::fsync(fd_);
  ::close(fd_);
}

std::shared_ptr<COutputFolder> COutputFolder::MakeUniqueSubFolder(const std::wstring& name, OutputFailure* why) {
  *why = OutputFailure::kNone;
  if (name.empty() || name.find(L'/') != std::wstring::npos || name == L"." || name == L"..") {
    *why = OutputFailure::kPath;
    return nullptr;
  }
  for (int n = 0; n < kMaxCandidates; ++n) {
    const std::wstring candidate = n == 0 ? name : name + L"(" + std::to_wstring(n) + L")";
    const std::string utf8 = Utf8(candidate);
    if (utf8.size() > NAME_MAX) {
      *why = OutputFailure::kPath;
      return nullptr;
    }
    if (::mkdirat(fd_, utf8.c_str(), kFolderMode) != 0) {
      if (errno == EEXIST) continue;
      *why = errno == ENOSPC || errno == EDQUOT ? OutputFailure::kNoSpace : OutputFailure::kFolder;
      return nullptr;
    }
    bool made = true;
    const int fd = batch_->OpenOwnSubFolder(fd_, utf8, false, &made, why);
    if (fd < 0) {
      ::unlinkat(fd_, utf8.c_str(), AT_REMOVEDIR);
      return nullptr;
    }
    batch_->Remember(fd_, utf8, fd, path_ + candidate);
    return std::shared_ptr<COutputFolder>(new COutputFolder(fd, path_ + candidate + L"/", batch_));
  }
  *why = OutputFailure::kPath;
  return nullptr;
}

std::shared_ptr<COutputFolder> COutputFolder::OpenSubFolder(const std::wstring& name, OutputFailure* why) {
  *why = OutputFailure::kNone;
  const std::string utf8 = Utf8(name);
  if (name.empty() || name.find(L'/') != std::wstring::npos || name == L"." || name == L".." || utf8.size() > NAME_MAX) {
    *why = OutputFailure::kPath;
    return nullptr;
  }
  bool made = false;
  const int fd = batch_->OpenOwnSubFolder(fd_, utf8, true, &made, why);
  if (fd < 0) return nullptr;
  if (made) batch_->Remember(fd_, utf8, fd, path_ + name);
  return std::shared_ptr<COutputFolder>(new COutputFolder(fd, path_ + name + L"/", batch_));
}

std::shared_ptr<COutputBatch> COutputBatch::Create() { return std::shared_ptr<COutputBatch>(new COutputBatch()); }

COutputBatch::~COutputBatch() { End(); }

int COutputBatch::OpenOwnSubFolder(int parentFd, const std::string& name, bool create, bool* made,
                                   OutputFailure* why) {
  if (create) {
    *made = ::mkdirat(parentFd, name.c_str(), kFolderMode) == 0;
    if (!*made && errno != EEXIST) {
      *why = OutputFailure::kFolder;
      return -1;
    }
  }
  // O_NOFOLLOW: a symbolic link under the name is refused, not followed.
  const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & S_IWOTH) != 0) {
    if (fd >= 0) ::close(fd);
    *why = OutputFailure::kFolder;
    return -1;
  }
  return fd;
}

void COutputBatch::Remember(int parentFd, const std::string& name, int fd, const std::wstring& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  const int parent = ::fcntl(parentFd, F_DUPFD_CLOEXEC, 3);
  if (parent < 0) return;
  const std::string identity = FolderIdentity(fd, "", AT_EMPTY_PATH);
  std::lock_guard<std::mutex> lock(mutex_);
  created_.push_back({parent, name, st.st_dev, st.st_ino});
  if (identity.empty()) return;  // not journalled: the next start leaves it
  if (!journal_) journal_ = std::make_shared<COutputJournal>();
  journal_->Add(journal_->made, identity + " " + Escape(Utf8(path)));
}

std::shared_ptr<COutputFolder> COutputBatch::OpenFolder(const std::wstring& folder, const std::wstring& subFolder,
                                                        OutputFailure* why) {
  *why = OutputFailure::kNone;
  std::wstring path = folder;
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  if (path.empty() || path[0] != L'/' || subFolder.find(L'/') != std::wstring::npos || subFolder == L"." ||
      subFolder == L"..") {
    *why = OutputFailure::kPath;
    return nullptr;
  }
  const std::string utf8 = Utf8(path);
  struct stat st {};
  if (::lstat(utf8.c_str(), &st) != 0 && errno == ENOENT) CreateFolderTreeStd(path);
  const int fd = OpenNamedFolder(utf8);
  if (fd < 0) {
    // A link that someone else planted is refused; anything else means no folder there.
    *why = errno == EPERM ? OutputFailure::kFolder : OutputFailure::kPath;
    return nullptr;
  }
  if (path != L"/") path += L"/";
  auto self = shared_from_this();
  if (subFolder.empty()) return std::shared_ptr<COutputFolder>(new COutputFolder(fd, path, self));

  const std::string sub = Utf8(subFolder);
  bool made = false;
  const int subFd = OpenOwnSubFolder(fd, sub, true, &made, why);
  if (subFd >= 0 && made) Remember(fd, sub, subFd, path + subFolder);
  ::close(fd);
  if (subFd < 0) return nullptr;
  return std::shared_ptr<COutputFolder>(new COutputFolder(subFd, path + subFolder + L"/", self));
}

std::shared_ptr<COutputFolder> COutputBatch::OpenResultFolder(int32_t outputType, const std::wstring& outputdir,
                                                              const std::wstring& sourcePath, OutputFailure* why) {
  std::wstring folder = outputType == 1 ? outputdir : GetFileNamePart(sourcePath);
  if (!folder.empty() && folder.back() == L'/') folder.pop_back();
  if (folder.empty()) {
    *why = OutputFailure::kPath;
    return nullptr;
  }
  return OpenFolder(folder, GlobalSetting::Instance().doneCreatDir ? kProductTitle : L"", why);
}

void COutputBatch::AdoptFolder(const std::wstring& parent, const std::wstring& name) {
  const int dir = OpenNamedFolder(Utf8(parent));
  if (dir < 0) return;
  const std::string sub = Utf8(name);
  const int fd = ::openat(dir, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    Remember(dir, sub, fd, parent.empty() || parent.back() != L'/' ? parent + L"/" + name : parent + name);
    ::close(fd);
  }
  ::close(dir);
}

void COutputBatch::End() {
  std::vector<Created> created;
  std::shared_ptr<COutputJournal> journal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    created.swap(created_);
    journal.swap(journal_);
  }
  // Newest first: a folder made inside another made one goes before its parent.
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    struct stat st {};
    if (::fstatat(it->parentFd, it->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        st.st_dev == it->dev && st.st_ino == it->ino) {
      ::unlinkat(it->parentFd, it->name.c_str(), AT_REMOVEDIR);  // fails (and keeps it) unless empty
    }
    ::close(it->parentFd);
  }
  if (journal) journal->Clear();
}

// ---- Jobs

COutputJob::COutputJob() : journal_(std::make_shared<COutputJournal>()) {}

COutputJob::~COutputJob() {
  if (!scratch_.empty()) {
    RemoveLeftover(Utf8(scratch_), Leftover::kScratch);
    std::lock_guard<std::mutex> lock(journal_->mutex);
    journal_->scratch.clear();
    journal_->Save();
  }
}

const std::wstring& COutputJob::ScratchFolder() {
  if (!scratch_.empty()) return scratch_;
  std::lock_guard<std::mutex> lock(journal_->mutex);
  for (int attempt = 0; attempt < 32; ++attempt) {
    const std::string path = TempRoot() + "/" + kScratchPrefix + Utf8(RandomAlnumString(10));
    // In the journal before it exists: a crash right after the creation still finds it.
    journal_->scratch = path;
    journal_->Save();
    if (::mkdir(path.c_str(), 0700) == 0) {
      scratch_ = Utf8ToWide(path);
      return scratch_;
    }
    if (errno != EEXIST) break;
  }
  journal_->scratch.clear();
  journal_->Save();
  return scratch_;
}

std::unique_ptr<COutputFile> COutputJob::CreateFile(std::shared_ptr<COutputFolder> folder, mode_t mode,
                                                    OutputFailure* why) {
  *why = OutputFailure::kNone;
  if (!folder) {
    *why = OutputFailure::kFolder;
    return nullptr;
  }
  std::unique_ptr<COutputFile> file(new COutputFile());
  file->folder_ = folder;
  file->journal_ = journal_;
  for (int attempt = 0; attempt < 32 && file->fd_ < 0; ++attempt) {
    const std::string name = kWorkPrefix + Utf8(RandomAlnumString(10)) + kWorkSuffix;
    const std::wstring path = folder->Path() + Utf8ToWide(name);
    // In the journal before it exists: a crash right after the creation still finds it.
    journal_->Add(journal_->work, Utf8(path));
    // Readable by its owner until it is named, whatever the source's mode: the page count of a
    // PDF opens the work file again through ReadablePath(), and that open checks the mode.
    const int fd = ::openat(folder->Fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            (mode & 0666) | S_IRUSR);
    if (fd < 0) {
      const int error = errno;
      journal_->Drop(journal_->work, Utf8(path));
      if (error == EEXIST) continue;
      *why = error == ENOSPC || error == EDQUOT ? OutputFailure::kNoSpace : OutputFailure::kFolder;
      return nullptr;
    }
    struct stat st {};
    ::fstat(fd, &st);
    file->fd_ = fd;
    file->workName_ = name;
    file->workPath_ = path;
    file->dev_ = st.st_dev;
    file->ino_ = st.st_ino;
    if ((mode & S_IRUSR) == 0 && (st.st_mode & S_IRUSR) != 0) file->finalMode_ = st.st_mode & 07777 & ~S_IRUSR;
  }
  if (file->fd_ < 0) {
    *why = OutputFailure::kFolder;
    return nullptr;
  }
  std::function<void(int, const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    hook = g_workFileHook;
  }
  if (hook) hook(folder->Fd(), file->workName_);
  return file;
}

// ---- Work files

COutputFile::~COutputFile() {
  if (!committed_) Discard();
  if (fd_ >= 0) ::close(fd_);
}

bool COutputFile::Fail(OutputFailure failure) {
  if (failure_ == OutputFailure::kNone) failure_ = failure;
  return false;
}

bool COutputFile::Write(const void* data, size_t size) {
  if (Failed() || fd_ < 0 || committed_) return Fail(OutputFailure::kWrite);
  if (!WriteAll(fd_, static_cast<const char*>(data), size)) return Fail(OutputFailureOfErrno(errno));
  return true;
}

bool COutputFile::CopyFrom(int fd) {
  if (fd < 0) return Fail(OutputFailure::kRead);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(OutputFailure::kRead);
    if (n == 0) return !Failed();
    if (!Write(buffer, static_cast<size_t>(n))) return false;
  }
}

bool COutputFile::CopyFromPath(const std::wstring& path) {
  const int fd = ::open(Utf8(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return Fail(OutputFailure::kRead);
  }
  const bool ok = CopyFrom(fd);
  ::close(fd);
  return ok;
}

bool COutputFile::Restart() {
  if (Failed() || fd_ < 0 || committed_) return Fail(OutputFailure::kWrite);
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return Fail(OutputFailureOfErrno(errno));
  return true;
}

long long COutputFile::Read(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long COutputFile::Seek(long long offset, int whence) {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

long long COutputFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

std::string COutputFile::ReadablePath() const {
  return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_);
}

bool COutputFile::StillOurs(const std::string& name) const {
  struct stat st {};
  if (::fstatat(folder_->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_dev != dev_ || st.st_ino != ino_)
    return false;
  // Once our descriptor is closed the inode number may be given to a new file: the change time
  // of the published file tells them apart.
  return !committed_ || (st.st_ctim.tv_sec == ctime_.tv_sec && st.st_ctim.tv_nsec == ctime_.tv_nsec);
}

// Moves the work file onto the candidate by one road. *taken: the name is taken, try the next.
bool COutputFile::Publish(const std::string& candidate, int road, bool* taken) {
  const int dir = folder_->Fd();
  *taken = false;
  switch (road) {
    case kRoadRename:
      if (::renameat2(dir, workName_.c_str(), dir, candidate.c_str(), RENAME_NOREPLACE) == 0) return true;
      break;
    case kRoadLink:
      if (::linkat(dir, workName_.c_str(), dir, candidate.c_str(), 0) == 0) {
        ::unlinkat(dir, workName_.c_str(), 0);
        return true;
      }
      break;
    default: {
      const std::string placeholder = Utf8(folder_->Path()) + candidate;
      journal_->Add(journal_->placeholders, placeholder);
      const int fd = ::openat(dir, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        const int error = errno;
        journal_->Drop(journal_->placeholders, placeholder);
        errno = error;
        break;
      }
      ::close(fd);
      const bool moved = ::renameat(dir, workName_.c_str(), dir, candidate.c_str()) == 0;
      const int error = errno;
      if (!moved) ::unlinkat(dir, candidate.c_str(), 0);
      journal_->Drop(journal_->placeholders, placeholder);
      errno = error;
      if (moved) return true;
      break;
    }
  }
  *taken = errno == EEXIST;
  return false;
}

bool COutputFile::Commit(const COutputName& name) {
  if (committed_) return true;
  if (fd_ < 0) return Fail(OutputFailure::kWrite);
  // The read for the owner that the work file had only for itself goes before it is named. A
  // file system that keeps no modes of its own (FAT) refuses the change: its files have the
  // mount's mode whatever we ask, so that is no failure.
  if (!Failed() && finalMode_ != kKeepMode) ::fchmod(fd_, finalMode_);
  if (!Failed() && ::fsync(fd_) != 0) Fail(OutputFailureOfErrno(errno));
  if (Failed()) {
    Discard();
    return false;
  }
  // Someone who could change the folder may have put something else under the work file's
  // name (a link to a file of the user's): that is never published.
  if (!StillOurs(workName_)) {
    Fail(OutputFailure::kFolder);
    Discard();
    return false;
  }
  int road = g_firstRoad.load();
  for (int n = 0; n < kMaxCandidates; ++n) {
    if (n > 0 && name.style == COutputName::kExact) break;
    const std::string candidate = Utf8(name.Candidate(n));
    if (candidate.empty() || candidate.size() > NAME_MAX || candidate.find('/') != std::string::npos) {
      Fail(OutputFailure::kPath);
      break;
    }
    for (;;) {
      bool taken = false;
      if (Publish(candidate, road, &taken)) {
        committed_ = true;
        folder_->published_ = true;
        struct stat st {};
        if (::fstat(fd_, &st) == 0) ctime_ = st.st_ctim;
        finalName_ = candidate;
        finalPath_ = folder_->Path() + Utf8ToWide(candidate);
        journal_->Drop(journal_->work, Utf8(workPath_));
        ::close(fd_);
        fd_ = -1;
        return true;
      }
      if (taken) break;
      const int error = errno;
      // The file system cannot do this road: take the next one for this and later names.
      const bool unsupported = error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
                               (road == kRoadLink && (error == EPERM || error == EMLINK));
      if (unsupported && road < kRoadPlaceholder) {
        ++road;
        continue;
      }
      Fail(error == ENOSPC || error == EDQUOT ? OutputFailure::kNoSpace
           : error == ENAMETOOLONG           ? OutputFailure::kPath
                                             : OutputFailure::kFolder);
      break;
    }
    if (Failed()) break;
  }
  Fail(OutputFailure::kPath);
  Discard();
  return false;
}

void COutputFile::Discard() {
  if (committed_) return;
  if (fd_ >= 0) {
    // Only our own file goes; something else under its name stays untouched.
    if (StillOurs(workName_)) ::unlinkat(folder_->Fd(), workName_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
    journal_->Drop(journal_->work, Utf8(workPath_));
  }
}

bool COutputFile::Retract() {
  if (!committed_ || finalName_.empty() || !StillOurs(finalName_)) return false;
  const bool removed = ::unlinkat(folder_->Fd(), finalName_.c_str(), 0) == 0;
  if (removed) finalPath_.clear();
  return removed;
}

// ---- Test seams

void SetOutputWriteFaultForTest(std::function<int(size_t size)> fault) {
  std::lock_guard<std::mutex> lock(g_seamMutex);
  g_writeFault = std::move(fault);
}

void SetWorkFileCreatedHookForTest(std::function<void(int folderFd, const std::string& workName)> hook) {
  std::lock_guard<std::mutex> lock(g_seamMutex);
  g_workFileHook = std::move(hook);
}

void SetOutputCommitRoadForTest(int road) { g_firstRoad.store(road < 0 ? 0 : road > 2 ? 2 : road); }

bool CopySourceInto(COutputFile& output, const std::wstring& sourcePath) {
  int fd = ::open(WideToUtf8(sourcePath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;  // CopyFrom then fails as a read failure
  }
  const bool ok = output.Restart() && output.CopyFrom(fd);
  if (fd >= 0) ::close(fd);
  return ok && output.Size() == st.st_size;
}
