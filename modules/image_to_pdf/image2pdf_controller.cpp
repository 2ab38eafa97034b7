#include "modules/image_to_pdf/image2pdf_controller.h"

#include "modules/image_to_pdf/image2pdf_runner.h"

CImage2PDFController::CImage2PDFController(HWND mainWindow) : CModuleController(mainWindow) {
  PrepareImage2PdfRuntime();
}

bool CImage2PDFController::StartAll(const std::vector<CImage2PDFFileItem*>& rows) {
  if (Settings().isoutputsinglepdf != 1) return CModuleController::StartAll(rows);
  // The merge would run after a row's own job, which took the settings of its start: refused
  // (nothing is reset) while that job runs.
  if (rows.empty() || Manager().GetRunningCount() != 0 || !CheckOutputFolder()) return false;
  // Every row is reset before the job is queued: its worker may start at once and mark them.
  for (CImage2PDFFileItem* row : rows) {
    if (row->phase != kPhaseActive) ResetRow(row);
  }
  if (rows.front()->phase != kPhaseActive) Manager().AddMission(rows.front());
  return true;
}
