/*
 * Works out a video row's source bit rates, its estimated output size and its starting and
 * suggested target rates, and probes the source file into the row. Load fills the source values;
 * ApplyStartChoice then derives the row's choice from them.
 */
#include "modules/video_compress/video_file_item.h"

#include "core/file_util.h"
#include "core/text_util.h"
#include "media/media_probe.h"

VideoBitRates EstimateVideoBitRates(uint64_t fileSize, double duration, int64_t statedVideoKbps, bool hasAudio,
                                    double statedAudioKbps) {
  VideoBitRates rates{statedVideoKbps, statedAudioKbps};
  if (rates.videoKbps == 0 && duration != 0.0) {
    // Total rate from size and duration: 10,000,000 bytes over 100 s gives 10,000,000 / 100 * 8 /
    // 1000 = 800 kbit/s, and with audio of unknown rate (64 assumed) the video gets 736.
    const int64_t total = static_cast<int64_t>(static_cast<double>(fileSize) / duration * 8.0 / 1000.0);
    if (hasAudio && rates.audioKbps <= 0.0) rates.audioKbps = 64.0;
    const int64_t video = static_cast<int64_t>(static_cast<double>(total) - rates.audioKbps);
    // When the audio takes the whole total, the video rate stays 0, and Load then refuses the row
    // unless it is a GIF.
    if (video > 0) rates.videoKbps = video;
  }
  // Reached also when the file stated its video rate, so the returned audio rate is always
  // positive.
  if (rates.audioKbps <= 0.0) rates.audioKbps = 128.0;
  return rates;
}

uint64_t EstimateVideoOutputBytes(int64_t videoBitRate, int64_t audioBitRate, double duration) {
  const int64_t rate = videoBitRate + audioBitRate;
  if (!(duration > 0.0) || rate <= 0) return 0;
  // The factor 0.125 turns bits into bytes: (1,000,000 + 128,000) bit/s over 60 s gives 8,460,000
  // bytes.
  return static_cast<uint64_t>(static_cast<double>(rate) * duration * 0.125);
}

std::wstring EstimatedSizeText(int64_t videoBitRate, int64_t audioBitRate, double duration) {
  if (!(duration > 0.0) || videoBitRate + audioBitRate <= 0) return L"--";
  return FormatFileSize(EstimateVideoOutputBytes(videoBitRate, audioBitRate, duration)).ToStd();
}

int64_t TargetVideoBitRate(int32_t percent, int64_t videoKbps) {
  // The division comes before the scaling, so the result is whole kbit/s: 70 % of 736 kbit/s is
  // 51,520 / 100 = 515, then 515,000 bit/s.
  return static_cast<int64_t>(percent) * videoKbps / 100 * 1000;
}

int32_t StartAudioBitRate(double audioKbps) {
  return audioKbps > 128.0 ? 128000 : static_cast<int32_t>(audioKbps * 1000.0);
}

int64_t SuggestedVideoBitRate(int32_t width, int32_t height, int64_t videoKbps) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  // Worked through: 1920×1080 is 2,073,600 pixels; a 1,500 kbit/s source is lower, so it gives
  // 1,500,000 / 10 * 7 = 1,050,000, cut to whole kbit/s.
  if (videoKbps * 1000 < pixels) return videoKbps * 1000 / 10 * 7 / 1000 * 1000;
  return pixels;
}

CPInfoItem::CPInfoItem(const std::wstring& path, bool sourceFormatWritable)
    : CModuleFileRow(path), sourceFormatWritable(sourceFormatWritable) {
  loaded = false;
}

int CPInfoItem::Load() {
  if (filePath.empty() || !regularFile) return -22;
  MCMediaProbe probe;
  MCMediaInfo* info = probe.Probe(WideToUtf8(filePath).c_str());
  if (!info) return -22;
  const double seconds = info->duration > 0.0 ? info->duration : 0.0;
  const VideoBitRates rates = EstimateVideoBitRates(static_cast<uint64_t>(fileSize), seconds, info->video.bitRateKbps,
                                                    info->hasAudio, info->hasAudio ? info->audio.bitRateKbps : 0.0);
  // A stream that has video but no derivable rate is kept only for GIF.
  const bool usable = info->hasVideo && (rates.videoKbps != 0 || info->formatName == L"gif");
  if (usable) {
    std::lock_guard<std::mutex> lock(mutex);
    width = info->video.width;
    height = info->video.height;
    resolutionText = FormatWString(L"%d\u00d7%d", width, height);
    duration = seconds;
    durationText = FormatDuration(static_cast<int>(seconds)).ToStd();
    hasSubtitles = info->hasSubtitle;
    videoKbps = rates.videoKbps;
    audioKbps = rates.audioKbps;
    frameRateNum = info->video.frameRate.num;
    frameRateDen = info->video.frameRate.den;
    loaded = true;
  }
  // The probe's result is released on both paths, after the row has copied what it needs.
  info->Delete();
  return usable ? 0 : -22;
}

void CPInfoItem::ApplyStartChoice(int32_t startLevel, int32_t startPercent) {
  level = startLevel;
  percent = startPercent;
  audioBitRate = StartAudioBitRate(audioKbps);
  targetVideoBitRate = TargetVideoBitRate(startPercent, videoKbps);
}
