/*
 * Keeps one table of video formats and derives extension lists, path membership tests and file
 * dialog filters from it. Each membership test fills a keyword trie for its direction on first use
 * from GetVideoExtensions. EnumFilesRecursive expands a path into files. It walks folders depth
 * first with lstat, skips links and special files, and enters no folder twice by device and inode.
 * An optional stop flag is checked between entries, and whatever was found so far stays in the
 * output.
 */
#include "app/file_types.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cwctype>
#include <set>
#include <utility>

#include "core/keyword_trie.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "platform/win32/fileapi.h"

// Each row holds patterns joined by ';', a MIME type, a description, and then the input and output
// flags read by GetVideoExtensions. An extension may appear in more than one row, as m4v does.
const FileTypeRow kVideoFileTypes[] = {
    {L"*.mp4", L"video/mp4", L"MPEG-4 File (*.mp4)", true, true},
    {L"*.avi", L"video/x-msvideo", L"Audio Video Interleaved File (*.avi)", true, true},
    {L"*.mkv", L"video/x-matroska", L"MKV file format File (*.mkv)", true, true},
    {L"*.wmv", L"video/x-ms-wmv", L"Windows Media File (*.wmv)", true, false},
    {L"*.flv", L"video/x-flv", L"Flash Video File (*.flv)", true, true},
    {L"*.f4v", L"video/x-f4v", L"Flash Video File (*.f4v)", true, true},
    {L"*.swf", L"application/x-shockwave-flash", L"Shock wave flash (*.swf)", true, false},
    {L"*.ogv", L"video/ogg", L"Ogg Video File (*.ogv)", true, false},
    {L"*.mov", L"video/quicktime", L"QuickTime File (*.mov)", true, true},
    {L"*.m4v", L"video/x-m4v", L"M4v File (*.m4v)", true, true},
    {L"*.asf", L"video/x-ms-asf", L"Microsoft Advanced Systems Format (ASF) File (*.asf)", true, false},
    {L"*.vob", L"video/dvd", L"Video Object File (*.vob)", true, false},
    {L"*.mxf", L"application/mxf", L"Material eXchange Format (*.mxf)", true, false},
    {L"*.webm", L"video/webm", L"Open Web Media Project - Video File (*.webm)", true, false},
    {L"*.mpg;*.mpeg;*.ps", L"video/mpeg", L"MPEG program stream File(*.mpg,*.mpeg,*.ps)", true, false},
    {L"*.wtv", L"video/x-ms-wtv", L"Windows Recorded TV Show File (*.wtv)", true, true},
    {L"*.m2ts;*.m2t;*.mts;*.ts", L"video/mp2t", L"MPEG-2 Transport Stream File(*.ts,*.mts,*.m2t,*.m2ts)", true, true},
    {L"*.3gp;*.3gpp", L"video/3gpp", L"3GPP file format(*.3gp,*.3gpp)", true, true},
    {L"*.dv", L"video/x-dv", L"Digital Video Format File (*.dv)", true, false},
    {L"*.rmvb", L"application/vnd.rn-realmedia-vbr", L"RealMedia VBR File (*.rmvb)", true, false},
    {L"*.rm", L"application/vnd.rn-realmedia", L"RealMedia File (*.rm)", true, false},
    {L"*.m2v", L"video/mpeg", L"raw MPEG-2 video File (*.m2v)", true, false},
    {L"*.m4v;*.m4b", L"video/mp4", L"iPod H.264 MP4 (MPEG-4 Part 14) File (*.m4v,*.m4b)", true, true},
};
// The count comes from the array size, so a new row needs no other change.
const int kVideoFileTypeCount = static_cast<int>(sizeof(kVideoFileTypes) / sizeof(kVideoFileTypes[0]));

namespace {

// The extensions of one pattern text: "*.a;*.b" gives a, b.
void SplitPatterns(const std::wstring& patterns, std::vector<std::wstring>& out) {
  // For "*.m2ts;*.m2t" the first item runs from 0 to 6 and gives "m2ts"; pos then moves to 7 and
  // the rest gives "m2t".
  size_t pos = 0;
  while (pos < patterns.size()) {
    size_t end = patterns.find(L';', pos);
    if (end == std::wstring::npos) end = patterns.size();
    std::wstring item = patterns.substr(pos, end - pos);
    // This is a prefix test. An item without "*." is kept as written, and an empty item from ";;"
    // or a trailing ';' is dropped.
    if (item.rfind(L"*.", 0) == 0) item.erase(0, 2);
    if (!item.empty()) out.push_back(item);
    pos = end + 1;
  }
}

// The text after the file name's last dot; empty when the name has none.
std::wstring ExtensionOf(const std::wstring& path) {
  // Only the last dot of the file name counts: "a.tar.mp4" gives "mp4" and "README" gives empty.
  const wchar_t* ext = PathFindExtensionW(path.c_str());
  return (ext && *ext == L'.') ? std::wstring(ext + 1) : std::wstring();
}

bool InVideoSet(const std::wstring& path, bool input) {
  // Filled on first use; only the import worker of the one running import asks.
  static CKeywordTrie inputSet(32), outputSet(32);
  CKeywordTrie& set = input ? inputSet : outputSet;
  // An empty trie is taken to mean it has not been filled yet.
  if (set.WordCount() == 0)
    for (const std::wstring& ext : GetVideoExtensions(input)) set.Insert(ext.c_str(), static_cast<int>(ext.size()));
  const std::wstring ext = ExtensionOf(path);
  // A path with no extension is rejected before the lookup.
  return !ext.empty() && set.Contains(ext.c_str(), static_cast<int>(ext.size()));
}

struct WalkState {
  std::vector<std::wstring>& out;
  const std::atomic<bool>* stop;
  std::set<std::pair<dev_t, ino_t>> visited;

  bool Stopped() const { return stop && stop->load(); }

  void WalkFolder(const std::string& folder, const struct stat& st) {
    // Reaching a folder again by another path, through a bind mount for instance, ends that
    // branch, so no folder is walked twice.
    if (Stopped() || !visited.emplace(st.st_dev, st.st_ino).second) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    // Read the folder fully first so that no descriptor stays open per level of depth.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
      if (Stopped()) return;
      // At the root this avoids a doubled slash such as "//name".
      const std::string full = folder == "/" ? "/" + name : folder + "/" + name;
      struct stat est {};
      // An entry that vanished or cannot be examined is skipped.
      if (lstat(full.c_str(), &est) != 0) continue;
      if (S_ISDIR(est.st_mode)) WalkFolder(full, est);
      else if (S_ISREG(est.st_mode)) out.push_back(Utf8ToWide(full));
      // Links are not followed, and what is no file (a named pipe, a socket, a device) is no
      // import: opening a named pipe would wait for a writer.
    }
  }
};

}  // namespace

std::vector<std::wstring> GetVideoExtensions(bool input) {
  std::vector<std::wstring> out;
  for (int i = 0; i < kVideoFileTypeCount; ++i) {
    const FileTypeRow& row = kVideoFileTypes[i];
    // Passing false selects the output flag.
    if (input ? row.input : row.output) SplitPatterns(row.patterns, out);
  }
  return out;
}

bool IsSupportedInputVideo(const std::wstring& path) { return InVideoSet(path, true); }
bool IsSupportedOutputVideo(const std::wstring& path) { return InVideoSet(path, false); }

bool IsPdfFile(const std::wstring& path) {
  std::wstring ext = GetExtension(path);
  // Lowercasing lets "A.PDF" match as well.
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext == L"pdf";
}

// Adds an "All Supported Formats" entry first, then one entry per input row, both from the
// caller's strings. For input rows "*.mp4" and "*.avi", allPatterns becomes "*.mp4;*.avi".
std::vector<FileFilterSpec> BuildVideoFileFilters(const FileTypeRow* rows, int rowCount, std::wstring& allPatterns,
                                                  std::wstring& allName) {
  for (int i = 0; i < rowCount; ++i) {
    if (!rows[i].input) continue;
    allPatterns += rows[i].patterns;
    // The separator depends on the row's position among all rows rather than among input rows.
    // Text is appended, so allPatterns keeps any prior content.
    if (i != rowCount - 1) allPatterns += L";";
  }
  allName = L"All Supported Formats File (" + allPatterns + L")";
  std::vector<FileFilterSpec> specs;
  specs.emplace_back(allName.c_str(), allPatterns.c_str());
  for (int i = 0; i < rowCount; ++i)
    if (rows[i].input) specs.emplace_back(rows[i].description, rows[i].patterns);
  return specs;
}

// A null or empty path gives nothing.
void EnumFilesRecursive(const wchar_t* path, std::vector<std::wstring>& out, const std::atomic<bool>* stop) {
  if (!path || !*path) return;
  std::string folder = WideToUtf8(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat lst {};
  if (lstat(folder.c_str(), &lst) != 0) return;
  // A link given as the path is followed (the user pointed at it); links met inside the walk
  // are not.
  struct stat st = lst;
  // A link whose target is missing gives nothing.
  if (S_ISLNK(lst.st_mode) && stat(folder.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // Each call starts with an empty visited set.
    WalkState walk{out, stop, {}};
    walk.WalkFolder(folder, st);
    return;
  }
  // Anything that is not a folder is added as given, in its untrimmed form, without a type check.
  out.push_back(path);
}
