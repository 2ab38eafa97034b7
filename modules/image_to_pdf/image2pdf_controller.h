// Starts and cancels the jobs of the image-to-PDF module (the shared module controller): owns
// the module's settings and its mission queue (one worker, so one job at a time), checks a
// chosen output folder before anything is queued, resets rows before queuing them, and makes
// one mission per queued row. With "one PDF for the whole list" on, starting the list queues
// only its first row, whose job merges the list. Building the first one settles the Python
// runtime for the process. UI thread only.
#pragma once

#include <vector>

#include "app/module_controller.h"
#include "modules/image_to_pdf/image2pdf_file_item.h"
#include "modules/image_to_pdf/image2pdf_mission.h"
#include "modules/image_to_pdf/image2pdf_out_param.h"

class CImage2PDFController
    : public CModuleController<CImage2PDFFileItem, CImage2PDFMission, CImage2PDFOutParam> {
 public:
  explicit CImage2PDFController(HWND mainWindow = nullptr);

  // Every row is reset and queued, or, when the list becomes one PDF, every row is reset and
  // only the first is queued (its job takes the list as it stands when it starts). Rows that
  // are queued or running keep their missions. False for an empty list or a refused folder,
  // and for a merge while a job runs (a row started alone).
  bool StartAll(const std::vector<CImage2PDFFileItem*>& rows) override;
};

using CImage2PDFMissionCreateFactory = CMissionCreateFactory<CImage2PDFFileItem, CImage2PDFMission>;
using CImage2PDFMissionManager = CImage2PDFController::MissionManager;
