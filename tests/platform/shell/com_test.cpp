// Identifiers, menus and shell items of the shell layer.
#include <gtest/gtest.h>

#include "platform/shell/com_base.h"
#include "platform/shell/menu.h"
#include "platform/shell/shell_item.h"

namespace {

// Formatting gives upper-case hex in braces. Parsing accepts lower case but rejects text without
// braces, one digit short, an underscore in place of a dash, or a non-hex digit.
TEST(ComBase, GuidTextRoundTrip) {
  constexpr GUID id{0x4AF8E26E, 0x856E, 0x450A, {0x83, 0x46, 0x5B, 0x6E, 0xA4, 0xB2, 0xD8, 0x2A}};
  EXPECT_EQ(GuidToString(id), L"{4AF8E26E-856E-450A-8346-5B6EA4B2D82A}");
  GUID parsed;
  ASSERT_TRUE(GuidFromString(L"{4af8e26e-856e-450a-8346-5b6ea4b2d82a}", &parsed));
  EXPECT_EQ(parsed, id);
  for (const wchar_t* bad : {L"4AF8E26E-856E-450A-8346-5B6EA4B2D82A", L"{4AF8E26E-856E-450A-8346-5B6EA4B2D82}",
                             L"{4AF8E26E-856E-450A-8346_5B6EA4B2D82A}", L"{4AF8E26E-856E-450A-8346-5B6EA4B2D8ZA}"}) {
    EXPECT_FALSE(GuidFromString(bad, &parsed)) << bad;
  }
  LPWSTR copy = nullptr;
  // The copy is COM memory that the caller frees with CoTaskMemFree. A null source fails with
  // E_INVALIDARG and sets the out pointer to null.
  ASSERT_EQ(SHStrDupW(L"标题", &copy), S_OK);
  EXPECT_STREQ(copy, L"标题");
  CoTaskMemFree(copy);
  EXPECT_EQ(SHStrDupW(nullptr, &copy), E_INVALIDARG);
  EXPECT_EQ(copy, nullptr);
}

TEST(Menu, InsertByPositionOrIdAndReadBack) {
  HMENU menu = CreatePopupMenu();
  // dwTypeData takes a non-const pointer, so the text is copied into a local string first.
  auto insert = [&](UINT item, BOOL byPosition, UINT id, const wchar_t* text) {
    MENUITEMINFOW info;
    info.fMask = MIIM_ID | MIIM_STRING;
    info.wID = id;
    std::wstring copy = text;
    info.dwTypeData = copy.data();
    return InsertMenuItemW(menu, item, byPosition, &info);
  };
  ASSERT_TRUE(insert(0, TRUE, 10, L"ten"));
  ASSERT_TRUE(insert(99, TRUE, 30, L"thirty"));  // past the end: appended
  ASSERT_TRUE(insert(30, FALSE, 20, L"twenty"));  // before the item with id 30
  // Inserting by an id that no item has fails and adds nothing, leaving three items in the order
  // ten, twenty, thirty.
  EXPECT_FALSE(insert(77, FALSE, 40, L"nowhere"));
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(GetMenuItemText(menu, 1), L"twenty");

  wchar_t buffer[4];
  MENUITEMINFOW info;
  info.fMask = MIIM_ID | MIIM_STRING;
  info.dwTypeData = buffer;
  // cch is the buffer's size in characters. Four holds three letters and the terminator, and on
  // return cch holds the full length, 6 for thirty.
  info.cch = 4;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 2, TRUE, &info));
  EXPECT_EQ(info.wID, 30u);
  EXPECT_STREQ(buffer, L"thi");
  EXPECT_EQ(info.cch, 6u);
  // Position 3 is one past the last item.
  EXPECT_FALSE(GetMenuItemInfoW(menu, 3, TRUE, &info));
  EXPECT_TRUE(DestroyMenu(menu));
}

TEST(ShellItems, FileSystemAndVirtualEntries) {
  IShellItemArray* array = nullptr;
  ASSERT_EQ(CreateShellItemArrayFromPaths({L"/home/a/季度 报告.pdf"}, &array), S_OK);
  IShellItem* virtualItem = nullptr;
  ASSERT_EQ(CreateVirtualShellItem(L"Network", &virtualItem), S_OK);

  DWORD count = 0;
  ASSERT_EQ(array->GetCount(&count), S_OK);
  ASSERT_EQ(count, 1u);
  IShellItem* item = nullptr;
  ASSERT_EQ(array->GetItemAt(0, &item), S_OK);
  LPWSTR name = nullptr;
  ASSERT_EQ(item->GetDisplayName(SIGDN_FILESYSPATH, &name), S_OK);
  EXPECT_STREQ(name, L"/home/a/季度 报告.pdf");
  CoTaskMemFree(name);
  ASSERT_EQ(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name), S_OK);
  EXPECT_STREQ(name, L"季度 报告.pdf");
  CoTaskMemFree(name);
  // The pointer is seeded with a non-null value to show that a failing GetItemAt sets it to null.
  IShellItem* past = reinterpret_cast<IShellItem*>(1);
  EXPECT_EQ(array->GetItemAt(1, &past), E_INVALIDARG);
  EXPECT_EQ(past, nullptr);
  // A virtual item has no file-system path, and the name pointer is set to null on failure.
  EXPECT_EQ(virtualItem->GetDisplayName(SIGDN_FILESYSPATH, &name), E_INVALIDARG);
  EXPECT_EQ(name, nullptr);
  IShellItemArray* refused = nullptr;
  // No array is built from a virtual item or a null item.
  EXPECT_EQ(CreateShellItemArray({virtualItem, nullptr}, &refused), E_INVALIDARG);

  array->Release();
  virtualItem->Release();
  item->Release();
}

}  // namespace
