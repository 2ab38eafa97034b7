// Safe outputs: how every module writes the files it produces.
//
// A batch opens its destination folder once, as a descriptor, and works relative to it from
// then on, so nobody can swap a path under a running job. Each output is first a hidden work
// file that we create ourselves (".qxpdf-XXXXXXXXXX.part", exclusive, never through a link,
// with the source's permission bits, plus read for its owner until it is named); the producer
// writes into its descriptor, every write is checked, and only a complete file becomes visible:
// fsync, then an atomic rename onto the first free name ("name.pdf", "name(1).pdf", ...) that
// never replaces anything. A failed, cancelled or interrupted job leaves no file under a final
// name.
//
//   auto batch = COutputBatch::Create();                    // one per batch (the controller)
//   OutputFailure why;
//   auto folder = batch->OpenFolder(L"/home/me/out", kProductTitle, &why);
//   COutputJob job;                                         // one per running job
//   auto file = job.CreateFile(folder, OutputModeFromSource(source), &why);
//   file->Write(bytes, size);                               // or CopyFromPath(scratch file)
//   if (!file->Commit({title, L"pdf"})) row error := OutputFailureText(file->Failure());
//   ... file->FinalPath() is the output;  batch->End() when the batch is over.
//
// Producers:
//   - a stream of bytes (the Ghostscript helper's pipe): Write() each piece;
//   - a library that insists on a path: give it a path inside job.ScratchFolder() (private,
//     0700), then CopyFromPath() the result;
//   - a library that needs read, write and seek on a regular file (FFmpeg's AVIOContext):
//     Write(), Read() and Seek() on the work file;
//   - several files of one source in a folder of their own: folder->MakeUniqueSubFolder(name)
//     gives "name", else "name(1)", ... made by us, and files are written inside it the same way;
//     folder->OpenSubFolder(name) gives "name" itself, made by us or an existing one of ours.
//
// The product sub-folder (OpenFolder's second argument) is created by us, or used only when it
// is a real folder of ours that others cannot write to; otherwise the folder fails with
// OutputFailure::kFolder ("当前路径下无法创建文件，请更换输出目录") and nothing is written. A
// product sub-folder or made sub-folder that its batch created and that is still empty when the
// batch ends is removed.
//
// Each job keeps a small journal entry in the data folder ("jobs/") that names its work files
// and scratch folder while it runs, and each batch one that names the folders it made until it
// ends. CleanInterruptedJobs(), at start-up, removes what the entries of ended processes name
// (never a final output; a made folder only while it is still empty and surely the folder that
// was made: the same birth time, or where the file system keeps none, an unchanged change time)
// and the entries themselves.
//
// Thread safety: a batch and its folders may be used from several threads; one job and its
// files belong to one thread at a time.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class OutputFailure {
  kNone,
  kFolder,   // the folder is not safe to use (a foreign or linked sub-folder, the work file swapped)
  kPath,     // the folder cannot be made or opened, no free name, or a name too long
  kNoSpace,  // the file system is full (ENOSPC, EDQUOT)
  kWrite,    // any other failed or short write, fsync or close
  kRead,     // what was to be copied in could not be read
};

// The failure's text as the system shows it (untranslated source text; empty for kNone).
const wchar_t* OutputFailureText(OutputFailure failure);
// The failure of a write-side errno: kNoSpace for ENOSPC and EDQUOT, else kWrite.
OutputFailure OutputFailureOfErrno(int error);

// The permission bits an output of this source gets: the source's read and write bits (never
// an execute bit, never wider than the source); 0666 when the source cannot be read. The
// umask applies on creation as usual.
mode_t OutputModeFromSource(const std::wstring& sourcePath);

// How the final name is formed from a title and an extension (without its dot; empty: none).
struct COutputName {
  enum Style {
    kNumbered,    // "title.ext", "title(1).ext", "title(2).ext", ...
    kUnderscore,  // "title.ext", "title_0.ext", "title_1.ext", ...
    kExact,       // "title.ext" only; taken means failure
  };
  std::wstring title;
  std::wstring extension;
  Style style = kNumbered;

  // The n-th candidate (n = 0 is the plain name).
  std::wstring Candidate(int n) const;
};

class COutputBatch;
class COutputJob;
struct COutputJournal;

// An open folder that outputs go into.
class COutputFolder {
 public:
  ~COutputFolder();
  COutputFolder(const COutputFolder&) = delete;
  COutputFolder& operator=(const COutputFolder&) = delete;

  int Fd() const { return fd_; }
  // Its path for display and for the rows' output paths, ending in '/'.
  const std::wstring& Path() const { return path_; }

  // Makes the sub-folder "name", else "name(1)", "name(2)", ... (mkdirat, never an existing
  // one) and opens it. Null with *why set on failure.
  std::shared_ptr<COutputFolder> MakeUniqueSubFolder(const std::wstring& name, OutputFailure* why);
  // Opens the sub-folder "name" as the product sub-folder is opened: made by us when missing
  // (the batch removes it at its end when it is still empty), else used only when it is a real
  // folder of ours that others cannot write to. Null with *why set on failure.
  std::shared_ptr<COutputFolder> OpenSubFolder(const std::wstring& name, OutputFailure* why);

 private:
  friend class COutputBatch;
  COutputFolder(int fd, std::wstring path, std::shared_ptr<COutputBatch> batch)
      : fd_(fd), path_(std::move(path)), batch_(std::move(batch)) {}

  friend class COutputFile;
  int fd_;
  std::wstring path_;
  std::shared_ptr<COutputBatch> batch_;
  std::atomic<bool> published_{false};
};

// One batch of a module: opens destination folders and removes, at its end, the folders it
// created that are still empty.
class COutputBatch : public std::enable_shared_from_this<COutputBatch> {
 public:
  static std::shared_ptr<COutputBatch> Create();
  ~COutputBatch();
  COutputBatch(const COutputBatch&) = delete;
  COutputBatch& operator=(const COutputBatch&) = delete;

  // Opens the folder (created with its parents when missing) and, with a non-empty subFolder,
  // the product sub-folder inside it. The folder itself is not followed when it is a symbolic
  // link, unless the link belongs to the user or to root. Null with *why set on failure.
  std::shared_ptr<COutputFolder> OpenFolder(const std::wstring& folder, const std::wstring& subFolder,
                                            OutputFailure* why);

  // The folder of a mission's result: the chosen folder when outputType is 1, else the folder
  // of the source; with the product sub-folder inside it when the global setting doneCreatDir
  // asks for it. One trailing '/' is dropped; nothing left is a path failure.
  std::shared_ptr<COutputFolder> OpenResultFolder(int32_t outputType, const std::wstring& outputdir,
                                                  const std::wstring& sourcePath, OutputFailure* why);

  // A sub-folder that the batch's start made by other means (the output-folder check of the
  // start button): treated as made by this batch. Nothing happens when it is not a folder.
  void AdoptFolder(const std::wstring& parent, const std::wstring& name);

  // The batch is over: every folder it created that is still empty is removed. May be called
  // more than once; also done by the destructor.
  void End();

 private:
  friend class COutputFolder;
  COutputBatch() = default;
  struct Created {
    int parentFd;
    std::string name;
    dev_t dev;
    ino_t ino;
  };
  // Opens name inside parentFd as an output folder: created with mode 0775 when missing
  // (*made says so), else used only when it is a real folder of the user without write
  // access for others.
  int OpenOwnSubFolder(int parentFd, const std::string& name, bool create, bool* made, OutputFailure* why);
  // Keeps the folder made as name inside parentFd (path: its full path, for the journal).
  void Remember(int parentFd, const std::string& name, int fd, const std::wstring& path);

  std::mutex mutex_;
  std::vector<Created> created_;
  std::shared_ptr<COutputJournal> journal_;  // names created_ until the batch ends
};

class COutputFile;

// One running job: its journal entry, its scratch folder and its work files. The entry is
// written before the first work file or scratch folder exists and removed when the job ends;
// the destructor discards work files that were not committed and removes the scratch folder.
class COutputJob {
 public:
  COutputJob();
  ~COutputJob();
  COutputJob(const COutputJob&) = delete;
  COutputJob& operator=(const COutputJob&) = delete;

  // A private folder (0700) for libraries that want a path, made on the first call under
  // $TMPDIR (else /tmp) and removed with everything in it when the job ends. Empty on failure.
  const std::wstring& ScratchFolder();

  // A new work file in the folder, created exclusively without following links, with the mode
  // (under the umask) that the output has once committed; until then its owner may read it too.
  // Null with *why set on failure.
  std::unique_ptr<COutputFile> CreateFile(std::shared_ptr<COutputFolder> folder, mode_t mode, OutputFailure* why);

 private:
  std::shared_ptr<COutputJournal> journal_;
  std::wstring scratch_;
};

// A work file on its way to becoming an output. Every operation checks its result; the first
// failure sticks (Failure()), and later writes and the commit fail at once.
class COutputFile {
 public:
  ~COutputFile();  // discards the work file unless it was committed
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  bool Write(const void* data, size_t size);
  // Appends everything that can be read from fd (from its current position).
  bool CopyFrom(int fd);
  // Appends a file that a library wrote into our scratch folder (never through a link).
  bool CopyFromPath(const std::wstring& path);
  // Empties the file and starts again at its beginning.
  bool Restart();
  // Random access for producers that need it (FFmpeg's AVIOContext). Read: bytes read, 0 at
  // the end, -1 on error. Seek: the new position, or -1.
  long long Read(void* buffer, size_t size);
  long long Seek(long long offset, int whence);
  // Bytes in the file now; -1 when unknown.
  long long Size() const;
  // A path through which another reader in this process can open the work file (the page
  // count of a PDF): "/proc/self/fd/N". Opening it checks the mode: the work file is readable by
  // its owner until the commit, even when the output's mode will not be (a source of mode 0044).
  std::string ReadablePath() const;

  // Makes the complete file visible under the first free name of the scheme: fsync, a check
  // that the work file is still ours, then an atomic rename that never replaces anything
  // (where the file system cannot, a hard link and an unlink; where it cannot either, an
  // exclusively created placeholder that the rename replaces). False with Failure() set; the
  // work file is then gone.
  bool Commit(const COutputName& name);
  // Drops the work file (nothing of it stays).
  void Discard();
  // After a commit: removes the output again (a later step of the same job failed), but only
  // while that name is still the file we wrote.
  bool Retract();

  OutputFailure Failure() const { return failure_; }
  bool Failed() const { return failure_ != OutputFailure::kNone; }
  // After a commit: the output's full path.
  const std::wstring& FinalPath() const { return finalPath_; }
  const std::wstring& WorkPath() const { return workPath_; }
  int Fd() const { return fd_; }

 private:
  friend class COutputJob;
  COutputFile() = default;
  bool Fail(OutputFailure failure);
  bool StillOurs(const std::string& name) const;
  bool Publish(const std::string& candidate, int road, bool* taken);

  std::shared_ptr<COutputFolder> folder_;
  std::shared_ptr<COutputJournal> journal_;
  int fd_ = -1;
  std::string workName_;
  std::wstring workPath_;
  std::string finalName_;
  std::wstring finalPath_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  timespec ctime_{};  // of the published file
  static constexpr mode_t kKeepMode = static_cast<mode_t>(-1);
  mode_t finalMode_ = kKeepMode;  // the mode it takes at the commit, when not the one it was made with
  OutputFailure failure_ = OutputFailure::kNone;
  bool committed_ = false;
};

// Makes the file a byte-for-byte copy of a source file (a result that was not smaller than its
// source is replaced by the source itself): empties it, then copies what the source holds. False
// when the source is no regular file, cannot be read or changed size while being copied, or
// the copy could not be written (Failure() tells which; kRead for the source's side).
bool CopySourceInto(COutputFile& output, const std::wstring& sourcePath);

// Start-up clean-up: for every journal entry of a process that has ended, removes its work
// files, placeholders that stayed empty and its scratch folder, then the entry; last, the
// folders its batches made that are empty now, deepest first. Returns the number of entries
// cleaned.
int CleanInterruptedJobs();
// The journal folder ("jobs/" in the data folder); empty when there is no data folder.
std::wstring OutputJournalFolder();

// Test seams.
// Fails writes: called with the size of each write, returns an errno to fail it with (0: the
// write goes ahead). An empty function removes the fault.
void SetOutputWriteFaultForTest(std::function<int(size_t size)> fault);
// Runs right after a work file was created, before the producer starts: the folder's
// descriptor and the work file's name.
void SetWorkFileCreatedHookForTest(std::function<void(int folderFd, const std::string& workName)> hook);
// The first road Commit tries: 0 rename without replacing, 1 link and unlink, 2 placeholder.
void SetOutputCommitRoadForTest(int road);
