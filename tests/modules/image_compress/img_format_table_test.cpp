/*
 * Checks the image format table. Build returns one shared set of rows whose codes skip a fixed set
 * of gaps and whose upper-case field matches each extension. FindByCode answers codes it lacks
 * with an empty row carrying kImgKeepFormatCode. The writable list, the readable list and the
 * extension map each filter the same rows. First use from several threads gives every thread the
 * same readable count.
 */
#include "modules/image_compress/img_format_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {
// The comparison is plain wstring equality, so it is case-sensitive.
bool Has(const std::vector<CiImgFormatEntry>& rows, const wchar_t* ext) {
  return std::any_of(rows.begin(), rows.end(), [&](const CiImgFormatEntry& r) { return r.ext == ext; });
}
}  // namespace

TEST(ImgFormatTable, RowsCodesAndFlags) {
  const auto& table = CiImgFormatTable::Build();
  ASSERT_EQ(table.size(), 83u);
  std::set<int> unused = {4, 12, 19, 27, 31, 38, 45, 49, 54};
  int expected = 0;
  for (const auto& row : table) {
    while (unused.count(expected)) ++expected;
    EXPECT_EQ(row.code, expected++);
    std::wstring upper = row.ext;
    for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_EQ(row.EXT, upper);
  }
  // The 83 rows plus the 9 skipped codes bring the counter to 92, one past the last code.
  EXPECT_EQ(expected, 92);
  const auto both = std::count_if(table.begin(), table.end(), [](const auto& r) { return r.readable && r.writable; });
  EXPECT_EQ(both, 56);

  struct Case {
    int code;
    const wchar_t* ext;
    int readable, writable;
  } cases[] = {{62, L"png", 1, 1}, {7, L"brf", 0, 1}, {29, L"heic", 1, 0}, {32, L"jpg", 1, 1}, {33, L"jpeg", 1, 1},
               {6, L"bmp", 1, 1},  {92, L"", 0, 0},    {4, L"", 0, 0},     {-1, L"", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const CiImgFormatEntry row = CiImgFormatTable::FindByCode(c.code);
    // A case with an empty extension stands for a code the table lacks: 92 is past the end, 4 is a
    // gap and -1 is negative. Those rows are expected to carry kImgKeepFormatCode rather than the
    // code that was asked for.
    EXPECT_EQ(row.code, c.ext[0] ? c.code : kImgKeepFormatCode);
    EXPECT_EQ(row.ext, c.ext);
    EXPECT_EQ(row.readable, c.readable);
    EXPECT_EQ(row.writable, c.writable);
  }

  // A second build leaves the rows as they are.
  EXPECT_EQ(&CiImgFormatTable::Build(), &table);
  EXPECT_EQ(CiImgFormatTable::Build().size(), 83u);
}

TEST(ImgFormatTable, ListsAndMap) {
  const auto writable = CiImgFormatTable::GetList();
  // With 57 writable rows against 56 that are both readable and writable, exactly one row is
  // writable only, and brf is that row.
  EXPECT_EQ(writable.size(), 57u);
  EXPECT_TRUE(Has(writable, L"brf"));
  EXPECT_FALSE(Has(writable, L"heic"));
  const auto readable = CiImgFormatTable::GetReadableList();
  EXPECT_EQ(readable.size(), 82u);
  EXPECT_TRUE(Has(readable, L"heic"));
  EXPECT_TRUE(Has(readable, L"svg"));
  EXPECT_FALSE(Has(readable, L"brf"));
  EXPECT_TRUE(std::is_sorted(readable.begin(), readable.end(), [](auto& a, auto& b) { return a.code < b.code; }));

  const auto map = CiImgFormatTable::ToMap();
  // The map holds the same 82 entries as the readable list, keyed by the lower-case extension, so
  // "JPG" is absent while "jpeg" is present.
  EXPECT_EQ(map.size(), 82u);
  EXPECT_TRUE(map.count(L"jpeg"));
  EXPECT_TRUE(map.count(L"png64"));
  EXPECT_FALSE(map.count(L"JPG"));
  EXPECT_FALSE(map.count(L"brf"));
}

TEST(ImgFormatTable, CatalogueNamesAndFirstUseFromManyThreads) {
  const CiImgModeNames& names = CiImgModeNames::Instance();
  EXPECT_EQ(names.fastQualityNames.at(2), L"Original Quality");
  EXPECT_EQ(names.modeNames.at(3), L"Fixed size");
  std::vector<std::thread> threads;
  std::vector<size_t> sizes(8);
  for (size_t i = 0; i < sizes.size(); ++i) threads.emplace_back([&, i] { sizes[i] = CiImgFormatTable::GetReadableList().size(); });
  for (auto& t : threads) t.join();
  for (size_t s : sizes) EXPECT_EQ(s, 82u);
}
