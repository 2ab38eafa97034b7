#include "modules/image_to_pdf/image2pdf_controller.h"

#include "modules/image_to_pdf/image2pdf_runner.h"

CImage2PDFController::CImage2PDFController(HWND mainWindow) : CModuleController(mainWindow) {
  PrepareImage2PdfRuntime();
}

bool CImage2PDFController::StartAll(const std::vector<CImage2PDFFileItem*>& rows) {
  if (Settings().isoutputsinglepdf != 1) return CModuleController::StartAll(rows);
  // A merge takes the whole list: refused, with nothing reset, while a job runs (a row started
  // alone, with the settings of its own start).
  if (rows.empty() || Manager().GetRunningCount() != 0 || !CheckOutputFolder()) return false;
  // Every row is reset before the job is queued: its worker may start at once and mark them.
  for (CImage2PDFFileItem* row : rows) {
    if (row->phase != kPhaseActive) ResetRow(row);
  }
  if (rows.front()->phase != kPhaseActive) Manager().AddMission(rows.front());
  return true;
}
