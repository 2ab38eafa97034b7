// Corrections of the durations FFmpeg reports for Flash and raw AAC files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct AVFormatContext;

class IFmtBugfixer {
 public:
  virtual ~IFmtBugfixer() = default;
  // Corrects the opened input's durations; true when it changed them.
  virtual bool Fix(AVFormatContext* context) = 0;
  // The input format short name it serves.
  virtual std::string Name() const = 0;
};

// Flash files: the duration comes from MediaInfoLib, in whole seconds.
class MCswfFmtBugfixer : public IFmtBugfixer {
 public:
  bool Fix(AVFormatContext* context) override;
  std::string Name() const override { return "swf"; }
};

// Raw ADTS AAC files: the duration is counted from the frames, 1024 samples each.
class MCaacFmtBugfixer : public IFmtBugfixer {
 public:
  struct AdtsScan {
    std::int64_t frames = 0;
    int lastSampleRate = 0;  // of the last frame counted
    bool opened = false;
  };
  // Counts the ADTS frames from the first sync word on; stops at a short read, a header
  // without sync, a frame length below the 7-byte header or a sampling index past the table.
  static AdtsScan ScanAdts(const std::string& path);

  bool Fix(AVFormatContext* context) override;
  std::string Name() const override { return "aac"; }
};

using FmtBugfixerFactory = std::shared_ptr<IFmtBugfixer> (*)();

// The fixers by input format short name.
const std::map<std::string, FmtBugfixerFactory>& FmtBugfixers();
