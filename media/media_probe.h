// What is in a media file: container, duration, size, streams, picture size, frame rate and bit
// rates, read with the engine's own demuxer. Values the container leaves empty or that cannot
// be right (duration, bit rates) are asked of MediaInfoLib.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/convert_param.h"
#include "media/ffmpeg.h"

class MCDeMuxerBase;
class MCMediaInfoLib;

struct MCAudioInfo {
  double duration = 0.0;  // seconds
  int sampleRate = 0;
  int bitsPerRawSample = 0;
  int channels = 0;
  double bitRateKbps = 0.0;
  int codecId = 0;
  std::map<std::string, std::string> tags;  // UTF-8, keys as the file stores them
  AVRational timeBase{0, 0};
  int streamIndex = -1;
  std::string codecName;  // UTF-8
};

struct MCVideoInfo {
  std::wstring codecName;
  std::wstring sizeText;  // "640x360"
  std::int64_t frameCount = 0;
  AVRational frameRate{0, 0};
  int width = 0;
  int height = 0;
  double duration = 0.0;  // seconds
  std::int64_t bitRateKbps = 0;
  AVRational sampleAspectRatio{0, 0};
  // UTF-8; a turned picture also has "rotate" with the clockwise angle ("90.000000").
  std::map<std::string, std::string> tags;
  AVRational timeBase{0, 0};
  int codecId = 0;
  int streamIndex = -1;
};

struct MCSubtitleInfo {
  std::string codecName;  // UTF-8
  int codecId = 0;
  int streamIndex = -1;
  std::map<std::string, std::string> tags;
};

// The probe's description of one file. Owned by the caller of MCMediaProbe::Probe.
struct MCMediaInfo {
  // tags: the container's and every audio stream's, keys upper-cased; formatNames: the input
  // format's short names.
  MCMetadata metadata;
  std::wstring path;
  std::wstring formatName;  // lower-cased list, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  std::vector<std::wstring> formatNameList;
  double duration = -1.0;  // seconds
  std::uint64_t fileSize = 0;
  bool hasVideo = false;
  bool hasAudio = false;
  bool hasSubtitle = false;
  MCAudioInfo audio;  // the best audio stream
  MCVideoInfo video;  // the best video stream
  std::vector<MCAudioInfo> audioStreams;
  std::vector<MCVideoInfo> videoStreams;
  std::vector<MCSubtitleInfo> subtitleStreams;

  // Destroys and frees a record handed out by Probe.
  void Delete();
};

// Adds every name of a UTF-8 comma-separated list to the record's format names; null does
// nothing.
void ParseFormatNames(MCMediaInfo& info, const char* names);

class MCMediaProbe {
 public:
  MCMediaProbe();
  MCMediaProbe(const MCMediaProbe&) = delete;
  MCMediaProbe& operator=(const MCMediaProbe&) = delete;
  ~MCMediaProbe();

  // The file's description, or null when it cannot be opened or holds no usable stream. The
  // file stays open until the next Probe or the probe's end; the record does not refer to it.
  MCMediaInfo* Probe(const char* path);

  std::unique_ptr<MCDeMuxerBase> demuxer;  // of the last probe
  std::wstring path;
  std::atomic<bool> keepRunning{true};  // a probe is never interrupted
  // Where missing durations and bit rates are asked; the process-wide library by default.
  MCMediaInfoLib* mediaInfo;

 private:
  MCMediaInfo* CollectInfo();
};
