/*
 * Maps command ids to menu titles and program verbs through one fixed table, and classifies a
 * selection by file extension to decide which commands a menu offers. BuildMenuItems lower-cases
 * each path's extension, sorts it into PDF, video or image through the extension lists, and
 * rejects unknown or mixed selections. The kind found then picks one or two items, all carrying
 * the same icon bitmap or icon location. The lists are function-local statics, built on the first
 * call and shared afterwards.
 */
#include "shellext/shell_commands.h"

#include <algorithm>
#include <cwctype>

#include "shellext/icon_bitmap_cache.h"

namespace {

struct CommandInfo {
  int id;
  const wchar_t* verb;
  const wchar_t* title;
};

// Lookup is a linear scan by id, so ids need not be contiguous; the verb is what the program is
// started with, the title what the menu shows.
constexpr CommandInfo kCommands[] = {
    {kShellCmdCompressPdf, L"compresspdf", L"Compress PDF"},
    {kShellCmdCompressVideo, L"compressvideo", L"Compress Video"},
    {kShellCmdCompressImage, L"compressimage", L"Compress Image"},
    {kShellCmdPdfToImage, L"pdf2image", L"PDF To Image"},
    {kShellCmdImageToPdf, L"image2pdf", L"Image To PDF"},
};

const CommandInfo* FindCommand(int id) {
  for (const auto& command : kCommands) {
    if (command.id == id) return &command;
  }
  return nullptr;
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

enum class PathKind { kNone, kPdf, kVideo, kImage };

// Lists are tried in the order PDF, video, image, so the first match wins; comparison is exact, so
// the caller must pass the extension already lower-cased.
PathKind KindOf(const std::wstring& extension) {
  if (Contains(PdfExtensions(), extension)) return PathKind::kPdf;
  if (Contains(VideoExtensions(), extension)) return PathKind::kVideo;
  if (Contains(ImageExtensions(), extension)) return PathKind::kImage;
  return PathKind::kNone;
}

}  // namespace

std::wstring GetCommandTitle(int commandId) {
  const CommandInfo* command = FindCommand(commandId);
  return command ? command->title : L"";
}

std::wstring GetCommandVerb(int commandId) {
  const CommandInfo* command = FindCommand(commandId);
  return command ? command->verb : L"";
}

std::wstring GetProductTitle() { return L"Tamblevort PDF File Compressor"; }

// With an empty module path this gives just ", 0".
std::wstring GetIconLocation() { return GetExtensionModulePath() + L", 0"; }

const std::vector<std::wstring>& PdfExtensions() {
  static const std::vector<std::wstring> list = {L"pdf"};
  return list;
}

const std::vector<std::wstring>& VideoExtensions() {
  static const std::vector<std::wstring> list = {
      L"mp4", L"avi",  L"mkv", L"wmv",  L"flv", L"f4v",  L"swf",  L"ogv", L"mov", L"m4v",
      L"asf", L"vob",  L"mxf", L"webm", L"mpg", L"mpeg", L"ps",   L"wtv", L"m2ts", L"m2t",
      L"mts", L"ts",   L"3gp", L"3gpp", L"dv",  L"rmvb", L"rm",   L"m2v", L"m4v"};
  return list;
}

const std::vector<std::wstring>& ImageExtensions() {
  static const std::vector<std::wstring> list = {
      L"aai",   L"art",   L"arw",  L"avs",   L"bpg",  L"bmp",  L"brf",   L"cals",  L"cin",
      L"crw",   L"cr2",   L"cur",  L"dcx",   L"dds",  L"dib",  L"dng",   L"dpx",   L"exr",
      L"emf",   L"fax",   L"fits", L"flif",  L"gif",  L"hdr",  L"hrz",   L"heic",  L"ico",
      L"jpg",   L"jpeg",  L"jng",  L"jp2",   L"j2c",  L"j2k",  L"mat",   L"miff",  L"mng",
      L"mpc",   L"mrw",   L"mtv",  L"orf",   L"otb",  L"pam",  L"pbm",   L"pcd",   L"pcds",
      L"pcx",   L"pef",   L"pes",  L"pfa",   L"pfb",  L"pgm",  L"pict",  L"pix",   L"png",
      L"png8",  L"png24", L"png32", L"png48", L"png64", L"pnm", L"ppm",  L"psb",   L"psd",
      L"ptif",  L"pwp",   L"rla",  L"sct",   L"sgi",  L"sun",  L"svg",   L"tga",   L"tif",
      L"tiff",  L"tim",   L"vicar", L"viff", L"wbmp", L"webp", L"wmf",   L"wpg",   L"xbm",
      L"xcf",   L"xpm"};
  return list;
}

const std::vector<std::wstring>& ImageToPdfExtensions() {
  static const std::vector<std::wstring> list = {L"jpg", L"jpeg", L"png", L"bmp",
                                                 L"tif", L"tiff", L"gif"};
  return list;
}

// For example, "/x/Report.PDF" gives "pdf" when lower is set, "/a/b.v2/file" gives empty because
// the last dot lies before the last component, and "a. b" gives empty because of the blank.
std::wstring GetFileExtensionLower(const std::wstring& path, bool lower) {
  // The last component starts after the last '/'; a backslash is an ordinary character.
  const size_t slash = path.rfind(L'/');
  const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || dot < nameStart) return {};
  std::wstring extension = path.substr(dot + 1);
  if (extension.find(L' ') != std::wstring::npos) return {};
  if (lower) {
    for (auto& c : extension) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return extension;
}

std::uint16_t BuildMenuItems(CIconBitmapCache& cache, const std::vector<std::wstring>& paths,
                             bool useIconLocation, std::vector<CShellMenuItem>& items) {
  // Cleared first, so every early return leaves items empty and returns 0.
  items.clear();
  HBITMAP bitmap = nullptr;
  std::wstring iconLocation;
  if (useIconLocation) {
    iconLocation = GetIconLocation();
  } else {
    // The bitmap is fetched before the empty-selection check, so the cache can hold it even after
    // a call that returns 0.
    bitmap = cache.GetBitmap(cache.GetInstance(), kShellIconId);
  }
  if (paths.empty()) return 0;

  PathKind kind = PathKind::kNone;
  size_t notForImageToPdf = 0;
  for (const auto& path : paths) {
    const std::wstring extension = GetFileExtensionLower(path, true);
    const PathKind pathKind = KindOf(extension);
    // One unrecognized path, such as "notes.txt" or a folder without an extension, rejects the
    // whole selection.
    if (pathKind == PathKind::kNone) return 0;
    // Mixing kinds, such as "a.pdf" with "b.png", offers nothing.
    if (kind != PathKind::kNone && pathKind != kind) return 0;
    kind = pathKind;
    // Counts images whose format Image To PDF does not take: for "a.png" and "b.webp" the count is
    // 1, so only Compress Image is offered.
    if (pathKind == PathKind::kImage && !Contains(ImageToPdfExtensions(), extension)) {
      ++notForImageToPdf;
    }
  }

  // Every item copies the same borrowed bitmap handle and location string; exactly one of the two
  // is set.
  auto add = [&](int id) { items.push_back({GetCommandTitle(id), bitmap, iconLocation, id}); };
  switch (kind) {
    case PathKind::kPdf:
      add(kShellCmdCompressPdf);
      add(kShellCmdPdfToImage);
      break;
    case PathKind::kVideo:
      add(kShellCmdCompressVideo);
      break;
    case PathKind::kImage:
      add(kShellCmdCompressImage);
      if (notForImageToPdf == 0) add(kShellCmdImageToPdf);
      break;
    case PathKind::kNone:
      break;
  }
  // At most two items are ever added, so the narrowing cast cannot truncate.
  return static_cast<std::uint16_t>(items.size());
}
