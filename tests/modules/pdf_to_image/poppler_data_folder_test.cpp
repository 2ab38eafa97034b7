#include "modules/pdf_to_image/poppler_data_folder.h"

#include <gtest/gtest.h>

#include "core/text_util.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(PopplerDataFolder, FirstCandidateThatIsAFolder) {
  qxtest::TempDir dir("popplerdata");
  // Layout: <root>/数据/ (data folder), <root>/VNPDFCompress/popplerdata and
  // <root>/a/b/ (program folder), so that two levels up from the program is <root>.
  const fs::path data = dir / "数据";
  const fs::path program = dir / "a" / "b";
  fs::create_directories(data);
  fs::create_directories(program);
  // Paths are UTF-8 on disk; the engine takes them wide.
  const std::wstring dataPath = Utf8ToWide(data.string()), programPath = Utf8ToWide(program.string());
  const std::wstring dataArg = dataPath + L"/", programArg = programPath + L"/";

  EXPECT_EQ(SetPopplerDataFolder(dataArg, programArg), L"") << "nothing exists: poppler keeps its own";

  fs::create_directories(dir / "VNPDFCompress" / "popplerdata");
  EXPECT_EQ(SetPopplerDataFolder(dataArg, programArg), programPath + L"/../../VNPDFCompress/popplerdata");

  qxtest::ReadFile(dir.Write("a/b/popplerdata", "a file, not a folder"));
  EXPECT_EQ(SetPopplerDataFolder(dataArg, programArg), programPath + L"/../../VNPDFCompress/popplerdata");

  fs::remove(program / "popplerdata");
  fs::create_directories(program / "popplerdata");
  EXPECT_EQ(SetPopplerDataFolder(dataArg, programPath), programPath + L"/popplerdata");

  fs::create_directories(data / "popplerdata");
  EXPECT_EQ(SetPopplerDataFolder(dataArg, programArg), dataPath + L"/popplerdata");
  EXPECT_EQ(SetPopplerDataFolder(L"", L""), L"");
}

}  // namespace
