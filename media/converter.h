// The media engine's entry point: one MCConverter converts one file, on the calling thread,
// reporting progress to the caller's sink; clearing `running` from any thread cancels it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/convert_param.h"
#include "media/ffmpeg.h"
#include "media/state_machine.h"

class IMCOutputTarget;
class MCDeMuxerBase;

// Implemented by the caller. The engine ignores the answers.
class IProgressHandler {
 public:
  // How far the input has been read.
  virtual bool OnReadProgress(const std::wstring& name, std::int64_t current, std::int64_t total) = 0;
  // How far the output has been written.
  virtual bool OnProgress(const std::wstring& name, std::int64_t current, std::int64_t total) = 0;

 protected:
  ~IProgressHandler() = default;
};

class MCConverter {
 public:
  explicit MCConverter(IProgressHandler* handler = nullptr) : progressHandler(handler) {}
  MCConverter(const MCConverter&) = delete;
  MCConverter& operator=(const MCConverter&) = delete;
  ~MCConverter();

  // Converts the input (UTF-8 path) into the output path, which the engine opens itself. 0 or
  // a negative FFmpeg code; the run's error record stays readable (Error()). On failure the
  // message and then the function are written to the standard output.
  int Convert(const std::string& inputPath, const std::string& outputPath, const MCConvertParam& job);
  // The same into a caller's output (its own work file, say): `outputName` names the output
  // and with its extension the container, but is never opened.
  int Convert(const std::string& inputPath, const std::string& outputName, IMCOutputTarget& output,
              const MCConvertParam& job);

  // Pass (current, total) to the sink unless there is none, the run is cancelled, the total
  // is not positive or the position would go back. The sink's answer.
  bool ReportProgress(const std::wstring& name, std::int64_t current, std::int64_t total);
  bool ReportReadProgress(const std::wstring& name, std::int64_t current, std::int64_t total);

  // The record of the last run (empty before the first).
  const MCErrorInfo& Error() const;

  std::atomic<bool> running{true};
  IProgressHandler* progressHandler = nullptr;
  std::wstring progressName;  // when set, the name handed to the sink instead of the input's
  std::pair<std::int64_t, std::int64_t> lastProgress{0, 1};
  std::pair<std::int64_t, std::int64_t> lastReadProgress{0, 1};
  std::unique_ptr<MCStateMachine> stateMachine;
  std::unique_ptr<IStateMachineHook> hook;
  // Makes the run's demuxer (the engine's own when empty); for tests.
  std::function<std::unique_ptr<MCDeMuxerBase>()> makeDeMuxer;

 private:
  int Run(const std::string& inputPath, const std::string& outputPath, IMCOutputTarget* output,
          const MCConvertParam& job);
};

// The hook of every forward conversion: progress every (progressInterval + 1)-th packet, frames
// dropped down to the job's frame rate, cancelling.
class ConvertHook : public IStateMachineHook {
 public:
  explicit ConvertHook(MCConverter* converter) : converter_(converter) {}
  int StatePrepare(MCStateMachine& machine) override;

  std::int64_t lastFrameIndex = -1;
  std::wstring name;
  int demuxCountdown = 0;
  int encodeCountdown = 0;
  AVRational frameDuration{0, 1};  // seconds of one output frame

 private:
  MCConverter* converter_;
};

// Decoded frames kept for playing backwards: a stack whose frames come out with mirrored
// timestamps (maxPts - pts) and, for sound, their samples in reverse order.
class MCFrameStack {
 public:
  MCFrameStack() = default;
  MCFrameStack(const MCFrameStack&) = delete;
  MCFrameStack& operator=(const MCFrameStack&) = delete;
  ~MCFrameStack() { Clear(); }

  // Takes over the frame's data. 0 or AVERROR(ENOMEM).
  int Push(AVFrame* frame);
  // The top frame into `frame` (whose old data is released); AVERROR_EOF when empty.
  int Pop(AVFrame* frame);
  void Clear();
  bool empty() const { return frames_.empty(); }

  std::int64_t maxPts = 0;  // the largest pts ever pushed; never reset

 private:
  std::vector<AVFrame*> frames_;
};

// Sample i and n-1-i swap places in every channel. Planar and interleaved frames of unsigned
// 8-bit, signed 16- and 32-bit, float and double samples; other formats are left as they are.
void ReversePlanarSamples(AVFrame* frame);
void ReverseInterleavedSamples(AVFrame* frame);

// The hook of reverse playback. The input is played backwards in segments: the demuxer seeks
// 5 s before a segment's end, everything decoded before that end is stacked, and once every
// stream has passed the end the stacks are emitted, sound first; the next segment ends where
// the earliest frame of this one began.
class UpEndHook : public IStateMachineHook {
 public:
  explicit UpEndHook(MCConverter* converter) : converter_(converter) {}
  int StatePrepare(MCStateMachine& machine) override;

  std::int64_t segmentStart = INT64_MAX;  // microseconds
  std::int64_t segmentEnd = INT64_MAX;
  int doneCount = 0;
  int flushIndex = -1;
  bool finished = false;
  bool segmentDone[kMediaTypeCount] = {};
  int progressCountdown = 0;
  MCFrameStack videoFrames;
  MCFrameStack audioFrames;
  std::wstring name;
  bool skipFirstAudio = false;

 private:
  void StackFrame(MCStateMachine& m);
  void DrainAtEnd(MCStateMachine& m);
  void EmitSegment(MCStateMachine& m);
  void StartSegment(MCStateMachine& m);

  MCConverter* converter_;
};
