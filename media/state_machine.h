// One conversion as a state machine: a context holding every FFmpeg object of the run and eight
// states that each do one step (open, read a packet, decode, convert, encode, write, drain,
// gather the error) and name the state to run next. A hook runs before every state; it may
// report progress, drop a frame, change the next state or cancel.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "media/convert_param.h"
#include "media/error_info.h"
#include "media/ffmpeg.h"

class IMCOutputTarget;
class MCAudioConvertBase;
class MCDeCoderBase;
class MCDeMuxerBase;
class MCEnCoderBase;
class MCImageConvertBase;
class MCMuxerBase;
class MCOutputIo;
class MCStateMachine;
struct AVBSFContext;

// State ids.
enum MCStateId {
  kStateInit = 0,
  kStateDeMux = 1,
  kStateDeCode = 2,
  kStateConvert = 3,
  kStateEnCode = 4,
  kStateMux = 5,
  kStateFlush = 6,
  kStateEnd = 7,  // no state: Run stops
  kStateError = 8,
};

class IStateMachineHook {
 public:
  virtual ~IStateMachineHook() = default;
  // Called before every state; may change the machine's previous and next state ids.
  virtual int StatePrepare(MCStateMachine& machine) = 0;
};

class StateBase {
 public:
  virtual ~StateBase() = default;
  // Does the state's step; the result is the step's own (Run does not use it).
  virtual int StateHandle(MCStateMachine& machine) = 0;
  // The id decided by the last StateHandle.
  virtual int GetNextState() const { return nextState; }
  virtual int GetStateId() const = 0;

 protected:
  int nextState = kStateEnd;
};

class MCStateMachine {
 public:
  MCStateMachine(const MCConvertParam& job, std::string inputPath, std::string outputPath);
  MCStateMachine(const MCStateMachine&) = delete;
  MCStateMachine& operator=(const MCStateMachine&) = delete;
  virtual ~MCStateMachine();

  // Runs the states until the end or a cancel; the `code` of `error` (0 when nothing failed).
  int Run();
  // Stops the run before its next state; decoders stop at once.
  void Abort();

  // Set before Run. Where the output goes instead of the output path, which then only names
  // the container (not owned).
  IMCOutputTarget* outputTarget = nullptr;
  // The caller's cancel flag: the input's blocking calls and the output stop as it clears.
  const std::atomic<bool>* keepRunning = nullptr;
  // Makes the demuxer (the engine's own when empty).
  std::function<std::unique_ptr<MCDeMuxerBase>()> makeDeMuxer;

  std::unique_ptr<MCDeMuxerBase> demuxer;
  std::unique_ptr<MCMuxerBase> muxer;
  // By FFmpeg media type (video, audio, data, subtitle, attachment).
  std::array<AVStream*, kMediaTypeCount> inputStreams{};   // owned by the demuxer
  std::array<AVStream*, kMediaTypeCount> outputStreams{};  // owned by the muxer
  std::array<std::unique_ptr<MCEnCoderBase>, kMediaTypeCount> encoders;
  std::array<std::unique_ptr<MCDeCoderBase>, kMediaTypeCount> decoders;
  std::array<AVBSFContext*, kMediaTypeCount> bitstreamFilters{};
  std::array<bool, kMediaTypeCount> bitstreamFilterActive{};
  std::array<bool, kMediaTypeCount> copyStream{};
  std::unique_ptr<MCImageConvertBase> videoConverter;
  std::unique_ptr<MCAudioConvertBase> audioConverter;
  // The machine's own copy; set-up writes the chosen stream indexes, output size, timestamp
  // repair and tags back into it.
  MCConvertParam job;
  int currentType = -1;
  int previousStateId = kStateError;
  int nextStateId = kStateInit;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVSubtitle subtitle{};
  std::string inputPath;   // UTF-8
  std::string outputPath;  // UTF-8
  MCErrorInfo error;
  std::int64_t startTime = 0;  // microseconds: the earliest start of the input
  std::int64_t lastDts = 0;    // microseconds: of the last demuxed packet
  std::int64_t bytesRead = 0;
  std::int64_t inputSize = 0;
  // Packets written per media type.
  std::array<std::int64_t, kMediaTypeCount> packetsWritten{};
  bool running = true;
  IStateMachineHook* hook = nullptr;
  std::map<int, std::unique_ptr<StateBase>> states;
  // Over `outputTarget` while the output is open.
  std::unique_ptr<MCOutputIo> outputIo;
};
