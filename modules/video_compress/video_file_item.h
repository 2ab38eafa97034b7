// One video of the video compression list: what the probe found out about the source, the
// user's compression choice for this file, and the live state of its compression, besides what
// every mission row has (threads and lifetime: app/module_row.h).
//
// The video list has its own state codes (below); phase, progress, result kind (`resultKind`,
// 3 pending, 0 succeeded, 1 failed, 2 cancelled), error code and text are the shared ones.
//
// Threads: Load runs on the import worker before anybody else sees the row, so what it fills
// needs no lock afterwards. The choice (level, percent, targetVideoBitRate, audioBitRate) is
// written on the UI thread only while the row is idle or finished (phase 0 or 2); a mission
// copies it when it is created, while the row is not busy.
#pragma once

#include <cstdint>
#include <string>

#include "app/module_row.h"

// State codes of a video row.
enum VideoRowState : int32_t { kVideoRowIdle = 0, kVideoRowSucceeded = 1, kVideoRowFailed = 2 };

// Source bit rates as the row keeps them. When the file states no video bit rate, it is worked
// out from the file's size and duration less the audio's (64 kbit/s assumed for audio of
// unknown rate); audio of unknown rate is then taken as 128 kbit/s.
struct VideoBitRates {
  int64_t videoKbps = 0;
  double audioKbps = 0.0;
};
VideoBitRates EstimateVideoBitRates(uint64_t fileSize, double duration, int64_t statedVideoKbps, bool hasAudio,
                                    double statedAudioKbps);

// The estimated output size in bytes of a video bit rate and an audio bit rate (bit/s) over a
// duration (s); 0 when the duration or the summed rate is not positive (nothing to estimate).
uint64_t EstimateVideoOutputBytes(int64_t videoBitRate, int64_t audioBitRate, double duration);
// The estimate as the list shows it: FormatFileSize of it, "--" when there is none.
std::wstring EstimatedSizeText(int64_t videoBitRate, int64_t audioBitRate, double duration);

// The video bit rate (bit/s) of a percentage of the source's rate, cut to whole kbit/s.
int64_t TargetVideoBitRate(int32_t percent, int64_t videoKbps);
// The audio bit rate (bit/s) a new row starts with: the source's, at most 128 kbit/s.
int32_t StartAudioBitRate(double audioKbps);
// The bit rate the settings dialog suggests (bit/s): one bit per pixel of a frame, or 70 % of
// the source's video rate cut to whole kbit/s when that is lower.
int64_t SuggestedVideoBitRate(int32_t width, int32_t height, int64_t videoKbps);

class CPInfoItem : public CModuleFileRow {
 public:
  // Fills the names and the size from the path; nothing is opened. sourceFormatWritable: the
  // path's extension is one the program can write (the list asks the format table).
  CPInfoItem(const std::wstring& path, bool sourceFormatWritable);

  // Probes the source once, right after construction on the import worker: 0 when the row is
  // usable, -22 for a path that is empty or no regular file (a named pipe is never opened, it
  // would wait for a writer for good), a file the probe cannot describe, and one without a
  // video bit rate that is not an animated GIF.
  virtual int Load();

  // The row's choice for the level and percentage that new rows start with: level, percent,
  // the audio bit rate and the target bit rate worked out from the source.
  void ApplyStartChoice(int32_t startLevel, int32_t startPercent);

  const bool sourceFormatWritable;

  // Filled by Load.
  std::wstring durationText{L"Loading..."};
  std::wstring resolutionText{L"Loading..."};  // "%d×%d" (U+00D7)
  int32_t frameRateNum = 0;
  int32_t frameRateDen = 0;
  bool hasSubtitles = false;
  int32_t width = 0;
  int32_t height = 0;
  int64_t videoKbps = 0;   // source video bit rate (estimated when the file does not state it)
  double audioKbps = 0.0;  // source audio bit rate; 128 when unknown
  double duration = 0.0;   // seconds

  // The choice.
  int32_t level = 1;
  int32_t percent = 70;
  int64_t targetVideoBitRate = 0;  // bit/s
  int32_t audioBitRate = 0;        // bit/s, shown and edited; the mission uses audioKbps

  CLockedText resultSizeText{mutex, L"--"};  // the output's size once a run produced one

 protected:
  ~CPInfoItem() override = default;
};
