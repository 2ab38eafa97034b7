// Which commands a selection gets: decided from the names alone.
#include <gtest/gtest.h>

#include "shellext/icon_bitmap_cache.h"
#include "shellext/shell_commands.h"

namespace {

// Used only as the owner key shared by the caches and by AddIconResource and RemoveIconResource;
// nothing is loaded from it.
const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(0x5000);

// titles lists the expected menu titles in order; an empty list means the selection gets no
// commands at all.
struct SelectionCase {
  const char* name;
  std::vector<std::wstring> paths;
  std::vector<std::wstring> titles;
};

// Each list is in the order BuildMenuItems must produce its items, so a swapped order fails the
// check.
const std::vector<std::wstring> kPdf = {L"Compress PDF", L"PDF To Image"};
const std::vector<std::wstring> kVideo = {L"Compress Video"};
const std::vector<std::wstring> kImageAll = {L"Compress Image", L"Image To PDF"};
const std::vector<std::wstring> kImageOnly = {L"Compress Image"};
const std::vector<std::wstring> kNothing = {};

TEST(ShellCommands, BuildMenuItemsOverSelections) {
  const SelectionCase cases[] = {
      {"one pdf", {L"/home/a/report.pdf"}, kPdf},
      {"upper-case pdfs", {L"/home/a/report.PDF", L"/home/a/b.Pdf"}, kPdf},
      {"many pdfs", std::vector<std::wstring>(1000, L"/d/x.pdf"), kPdf},
      {"pdf with another suffix", {L"/home/a/report.pdf.bak"}, kNothing},
      {"folder", {L"/home/a/Pictures"}, kNothing},
      {"folder named like a pdf", {L"/home/a/books.pdf"}, kPdf},
      {"dot only in a folder name", {L"/home/a.pdf/readme"}, kNothing},
      {"folder path with a trailing slash", {L"/home/a/books.pdf/"}, kNothing},
      {"blank after the dot", {L"/home/a/photo.jp g"}, kNothing},
      {"backslash is part of the name", {L"/home/a/b.pdf\\c"}, kNothing},
      {"jpg and JPEG", {L"/p/a.jpg", L"/p/b.JPEG"}, kImageAll},
      {"every image-to-pdf type", {L"/p/a.TIF", L"/p/b.tiff", L"/p/c.gif", L"/p/d.bmp", L"/p/e.png"}, kImageAll},
      {"jpg and webp", {L"/p/a.jpg", L"/p/b.webp"}, kImageOnly},
      {"webp and jpg", {L"/p/b.webp", L"/p/a.jpg"}, kImageOnly},
      {"webp alone", {L"/p/b.webp"}, kImageOnly},
      {"heic in upper case", {L"/p/IMG_1.HEIC"}, kImageOnly},
      {"pdf and jpg", {L"/p/a.pdf", L"/p/b.jpg"}, kNothing},
      {"mp4 and pdf", {L"/p/a.mp4", L"/p/b.pdf"}, kNothing},
      {"file and folder", {L"/p/a.pdf", L"/p/folder"}, kNothing},
      {"file and unknown type", {L"/p/a.mp4", L"/p/notes.txt"}, kNothing},
      {"upper-case video", {L"/v/clip.M4V"}, kVideo},
      {"several videos", {L"/v/a.mp4", L"/v/b.MKV", L"/v/c.ts", L"/v/d.3gpp"}, kVideo},
      {"audio", {L"/m/song.mp3"}, kNothing},
      {"chinese names", {L"/文档/季度 报告.pdf"}, kPdf},
      {"empty selection", {}, kNothing},
  };
  // No icon resource is added for this test; it checks only titles and command ids.
  CIconBitmapCache cache(kModule);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The vector starts with a stale entry, so each case also proves BuildMenuItems replaces the
    // contents instead of appending; for the empty selection the result must be zero items.
    std::vector<CShellMenuItem> items = {CShellMenuItem{L"stale", nullptr, L"", 9}};
    const std::uint16_t count = BuildMenuItems(cache, c.paths, true, items);
    // The returned count must agree with the number of items left in the vector.
    ASSERT_EQ(count, c.titles.size());
    ASSERT_EQ(items.size(), c.titles.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].title, c.titles[i]);
      // Each item's commandId must map back to the same title through the command table.
      EXPECT_EQ(GetCommandTitle(items[i].commandId), c.titles[i]);
    }
  }
}

TEST(ShellCommands, CommandTableAndIcons) {
  // Ids 1 to 5 are the valid commands; 0 and 6 lie just outside the range and give empty text.
  const std::pair<int, const wchar_t*> verbs[] = {{1, L"compresspdf"}, {2, L"compressvideo"},
                                                 {3, L"compressimage"}, {4, L"pdf2image"},
                                                 {5, L"image2pdf"}};
  for (const auto& [id, verb] : verbs) EXPECT_EQ(GetCommandVerb(id), verb);
  EXPECT_EQ(GetCommandTitle(0), L"");
  EXPECT_EQ(GetCommandTitle(6), L"");
  EXPECT_EQ(GetCommandVerb(6), L"");
  // These counts pin the table sizes, so adding or dropping an extension means updating them.
  EXPECT_EQ(VideoExtensions().size(), 29u);
  EXPECT_EQ(ImageExtensions().size(), 83u);
  // Every image-to-PDF type is also an image type, which is why a selection offered Image To PDF
  // is always offered Compress Image too.
  for (const auto& extension : ImageToPdfExtensions()) {
    EXPECT_NE(std::find(ImageExtensions().begin(), ImageExtensions().end(), extension),
              ImageExtensions().end());
  }

  // The command handler's items carry the icon location, the menu handler's a bitmap that
  // all items share.
  AddIconResource(kModule, kShellIconId, {16}, [](int size) {
    // A solid opaque colour bitmap with no mask is enough for the cache to build a bitmap from.
    HBITMAP color = CreateARGBBitmap(size, size);
    color->pixels.assign(color->pixels.size(), 0xFF204080u);
    ICONINFO info;
    info.hbmColor = color;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    return icon;
  });
  CIconBitmapCache cache(kModule);
  std::vector<CShellMenuItem> items;
  // With true (the command handler) each item carries the icon location and no bitmap.
  ASSERT_EQ(BuildMenuItems(cache, {L"/p/a.pdf"}, true, items), 2);
  for (const auto& item : items) {
    EXPECT_EQ(item.iconLocation, GetIconLocation());
    EXPECT_EQ(item.bitmap, nullptr);
  }
  // With false (the menu handler) the same vector is rebuilt: both items share one cached bitmap
  // and the location is empty.
  ASSERT_EQ(BuildMenuItems(cache, {L"/p/a.pdf"}, false, items), 2);
  EXPECT_NE(items[0].bitmap, nullptr);
  EXPECT_EQ(items[0].bitmap, items[1].bitmap);
  EXPECT_TRUE(items[0].iconLocation.empty());
  // Removes the resource so later tests using the same module key do not find it.
  RemoveIconResource(kModule, kShellIconId);
}

TEST(ShellCommands, FileExtensionOfTheLastComponent) {
  // The flag chooses lowercasing; only text after the last dot of the last component counts, so a
  // dot in a folder name, a trailing dot or a blank in the suffix gives nothing, while a leading
  // dot yields the rest.
  const std::tuple<const wchar_t*, bool, const wchar_t*> cases[] = {
      {L"/a/Report.PDF", true, L"pdf"},
      {L"/a/Report.PDF", false, L"PDF"},
      {L"/a/archive.tar.gz", true, L"gz"},
      {L"/a.b/name", true, L""},
      {L"/a/.hidden", true, L"hidden"},
      {L"/a/name.", true, L""},
      {L"/a/photo.jp g", true, L""},
      {L"plain.txt", true, L"txt"},
      {L"", true, L""},
  };
  for (const auto& [path, lower, expected] : cases) {
    EXPECT_EQ(GetFileExtensionLower(path, lower), expected) << path;
  }
}

}  // namespace
