// One compression of one row of the video list. The controller creates it when the row is
// queued (the row's choice and the settings are copied then); the mission manager's worker runs
// it and deletes it afterwards; the manager cancels it from the UI thread. Run opens the output
// folder of its batch (the chosen folder or the source's, the product's sub-folder when wanted;
// see core/safe_output.h), converts the source with the media engine into a work file and keeps
// that file only when it is smaller than the source; otherwise the output is a byte-for-byte
// copy of the source under the source's own extension.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/safe_output.h"
#include "media/convert_param.h"
#include "media/converter.h"

class CPInfoItem;
class CVVideoOutParam;

// What a conversion job is made from: the row's source values and choice.
struct VideoJobChoice {
  int64_t targetVideoBitRate = 0;  // bit/s
  double audioKbps = 0.0;          // the source's
  int32_t frameRateNum = 0;
  int32_t frameRateDen = 0;
  int32_t percent = 100;
  int32_t level = 1;
  bool hasSubtitles = false;
  bool hardwareFirst = false;

  static VideoJobChoice Of(const CPInfoItem& row, bool hardwareFirst);
};

// The share of the frames a job keeps: the frames above 15 per second survive in proportion to
// the percentage; 1 for 15 frames per second or fewer or an unknown rate.
double VideoFrameRateFactor(int32_t frameRateNum, int32_t frameRateDen, int32_t percent);
// The conversion job of a choice: H.264 at the target bit rate, AAC at the source's rate but at
// most 128 kbit/s and 44100 Hz, the level's encoder preset and tune, never a stream copy.
MCConvertParam BuildVideoCompressJob(const VideoJobChoice& choice);
// The extension of a compressed output: the source's own (as written) when the source's
// container is kept and can be written, else "mp4".
std::wstring VideoOutputExtension(int32_t outputFormat, bool sourceFormatWritable, const std::wstring& sourceExtension);

// The muxer a job names for an output extension: empty when FFmpeg knows the extension itself,
// "3gp" for ".3gpp" (which FFmpeg does not guess).
std::string VideoMuxerName(const std::wstring& extension);

class CVVideoCompressMission : public IProgressHandler {
 public:
  // Marks the row queued (phase 1, state 0, progress 0, no result size) and copies the
  // settings, the row's choice and "videoHw"; the row is held (kept alive) until the mission is
  // deleted. The batch is the controller's current one (a batch of its own when none is given).
  CVVideoCompressMission(CPInfoItem* row, const CVVideoOutParam& settings,
                         std::shared_ptr<COutputBatch> batch = nullptr);
  virtual ~CVVideoCompressMission();
  CVVideoCompressMission(const CVVideoCompressMission&) = delete;
  CVVideoCompressMission& operator=(const CVVideoCompressMission&) = delete;

  // On the mission worker: 0 on success (also when the source was copied), -22 when no output
  // can be made, -1 when cancelled, else the engine's negative code or -3 when the output
  // could not be written or kept. The row tells the outcome.
  virtual int Run();
  // From the UI thread, before or during Run: stops the engine and, unless the run has
  // finished, marks the row cancelled (-1, "用户停止"); the row goes idle as soon as Run has
  // stopped and nothing of the output stays. A cancel after the run changes nothing.
  virtual bool Cancel();

  // The engine's progress: the row's progress as the share of the output written.
  bool OnReadProgress(const std::wstring& name, std::int64_t current, std::int64_t total) override { return true; }
  bool OnProgress(const std::wstring& name, std::int64_t current, std::int64_t total) override;

  // The text of the engine's last error record: "错误模块:<function> 错误信息:<message>",
  // empty when the record lacks either.
  std::wstring ErrorText() const;

  CPInfoItem* GetRow() const { return row_; }
  const VideoJobChoice& Choice() const { return choice_; }

 private:
  int OutputPathError(OutputFailure failure);
  // Ends a cancelled run: the row idle with "用户停止"; the output goes with its work file.
  void EndCancelled();

  CPInfoItem* row_;
  std::shared_ptr<COutputBatch> batch_;
  std::unique_ptr<MCConverter> converter_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;  // serialises Cancel with the end of Run
  std::wstring outputdir_;
  int32_t outputType_;
  int32_t outputFormat_;
  VideoJobChoice choice_;
};
