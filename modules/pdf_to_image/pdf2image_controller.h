// Starts and cancels the conversions of the PDF to image module (the shared module controller):
// owns the module's settings and its mission queue (one worker), checks a chosen output folder
// before anything is queued, resets rows before queuing them, and makes one mission per queued
// row. Building the first one chooses poppler's data folder for the process. UI thread only.
#pragma once

#include "app/module_controller.h"
#include "modules/pdf_to_image/pdf2image_file_item.h"
#include "modules/pdf_to_image/pdf2image_mission.h"
#include "modules/pdf_to_image/pdf2image_out_param.h"

using CPDF2ImageMissionCreateFactory = CMissionCreateFactory<CPDF2ImageFileItem, CPDF2ImageMission>;
using CPDF2ImageMissionManager = CMissionManager<CPDF2ImageFileItem, CPDF2ImageMission, CPDF2ImageMissionCreateFactory>;

class CPDF2ImageController : public CModuleController<CPDF2ImageFileItem, CPDF2ImageMission, CPDF2ImageOutParam> {
 public:
  explicit CPDF2ImageController(HWND mainWindow = nullptr);

  // The folder poppler was given (empty: its built-in one), chosen once per process.
  static const std::wstring& PopplerDataFolder();
};
