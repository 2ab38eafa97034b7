// Turns the page's start and stop requests into work for the module's mission manager (the
// shared module controller): owns the module's settings and its mission queue (one worker),
// resolves a chosen output folder before anything is queued, resets rows before queuing them
// (a reset row shows "--" as its compressed size), and makes one compression mission per
// queued row. UI thread only.
#pragma once

#include "app/module_controller.h"
#include "modules/pdf_compress/pdf_compress_mission.h"
#include "modules/pdf_compress/pdf_file_item.h"
#include "modules/pdf_compress/pdf_out_param.h"

// A dropped queued row shows "--" again in its compressed-size column.
struct CPDFMissionTraits : CMissionTraitsBase {
  static constexpr bool kClearResultSize = true;
};

using CPDFMissionCreateFactory = CMissionCreateFactory<CPDFFileItem, CPDFCompressMission>;
using CPDFMissionManager = CMissionManager<CPDFFileItem, CPDFCompressMission, CPDFMissionCreateFactory, CPDFMissionTraits>;

class CPDFCompressController
    : public CModuleController<CPDFFileItem, CPDFCompressMission, CPDFOutParam, CPDFMissionTraits> {
 public:
  explicit CPDFCompressController(HWND mainWindow = nullptr) : CModuleController(mainWindow) {}
};
