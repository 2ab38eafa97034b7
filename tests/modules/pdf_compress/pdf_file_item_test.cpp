#include "modules/pdf_compress/pdf_file_item.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "tests/modules/pdf_compress/pdf_module_fixture.h"

namespace {

using pdfmod::MakeRow;

TEST(PdfFileItem, TextsAndSizeComeFromThePath) {
  qxtest::TempDir dir("pdfrow");
  const auto report = dir.Write("Report.PDF", std::string(1536, 'x'));
  auto row = MakeRow(report);
  EXPECT_EQ(row->baseName, L"Report");
  EXPECT_EQ(row->fileName, L"Report.PDF");
  EXPECT_EQ(row->extension, L"PDF");
  EXPECT_EQ(row->fileSize, 1536);
  EXPECT_EQ(row->sizeText, L"1.5 KB");
  EXPECT_EQ(row->resultSizeText.get(), L"--");
  EXPECT_TRUE(row->outputPath.get().empty());
  EXPECT_EQ(row->state, kRowIdle);
  EXPECT_EQ(row->phase, kPhaseIdle);
  EXPECT_TRUE(row->loaded && row->listed && row->deleteOnRelease);

  auto bare = std::unique_ptr<CPDFFileItem, pdfmod::RowReleaser>(new CPDFFileItem(L"plain name.pdf"));
  EXPECT_TRUE(bare->fileName.empty());
  EXPECT_EQ(bare->baseName, L"plain name");

  auto missing = MakeRow(dir / "gone.pdf");  // a row all the same
  EXPECT_EQ(missing->fileSize, 0);
  EXPECT_EQ(missing->sizeText, L"0.0 B");
}

TEST(PdfFileItem, ANamedPipeUnderAPdfNameGivesARowWithoutWaitingForAWriter) {
  // Rows are made on the import worker, which the loading dialog joins on the UI thread: an
  // open that waits for a writer would hang the program.
  qxtest::TempDir dir("pdfrow");
  const auto fifo = dir / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto made = std::async(std::launch::async, [&] { return MakeRow(fifo); });
  if (made.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Let the blocked open go on so that the test ends.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "making the row waited for a writer of the pipe";
  }
  auto row = made.get();
  EXPECT_EQ(row->fileSize, 0);
  EXPECT_FALSE(row->regularFile);
}

TEST(PdfFileItem, AReleasedRowLivesUntilItsLastHolderLetsGo) {
  auto* row = new CPDFFileItem(L"/nowhere/a.pdf");
  row->Hold();
  row->Release();  // removed from the list while a mission still works on it
  EXPECT_FALSE(row->listed);
  row->SetError(-1, L"still usable");  // not freed yet (AddressSanitizer builds would object)
  EXPECT_EQ(row->errorText.get(), L"still usable");
  row->Unhold();  // destroys it
}

}  // namespace
