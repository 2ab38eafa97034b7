// Starts and cancels the compressions of the video module (the shared module controller): owns
// the module's settings, loaded and checked when it is made, and its job queue (one worker),
// checks a chosen output folder before anything is queued, resets rows before queuing them, and
// makes one mission per queued row. UI thread only.
#pragma once

#include "app/module_controller.h"
#include "modules/video_compress/video_file_item.h"
#include "modules/video_compress/video_mission.h"
#include "modules/video_compress/video_out_param.h"

// How the job queue treats video rows: the controller prepares a row before it is queued (the
// mission marks it queued), a dropped row's result size goes back to "--", a row succeeded
// when its mission left it in the video list's succeeded state without an error code, and a
// chosen output folder needs room for whole videos.
struct CVideoMissionTraits : CMissionTraitsBase {
  static constexpr bool kResetRowOnAdd = false;
  static constexpr bool kClearResultSize = true;
  static constexpr ULONGLONG kRequiredOutputSpace = kVideoOutputSpaceRequired;
  template <class Row>
  static bool Succeeded(const Row& row) {
    return row.state == kVideoRowSucceeded && row.errorCode == 0;
  }
};

using CPMissionCreateFactory = CMissionCreateFactory<CPInfoItem, CVVideoCompressMission>;
using CPMissionManager =
    CMissionManager<CPInfoItem, CVVideoCompressMission, CPMissionCreateFactory, CVideoMissionTraits>;

class CVVideoCompressController
    : public CModuleController<CPInfoItem, CVVideoCompressMission, CVVideoOutParam, CVideoMissionTraits> {
 public:
  explicit CVVideoCompressController(HWND mainWindow = nullptr) : CModuleController(mainWindow) { Settings().Load(); }
};
