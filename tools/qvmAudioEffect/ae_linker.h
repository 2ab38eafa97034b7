// The linker behind IAELinkerFfmpeg: one FFmpeg filter graph from a buffer source through the
// effects and the output conversion to a buffer sink, and a queue of the sink's frames from
// which frames of any requested size are cut.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "tools/qvmAudioEffect/ae_effects.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

namespace qae {

class AELinker final : public QAE::IAELinkerFfmpeg {
 public:
  AELinker() = default;
  AELinker(const AELinker&) = delete;
  AELinker& operator=(const AELinker&) = delete;
  ~AELinker();

  int PushFrame(int port, AVFrame* frame) override;
  AVFrame* PullFrame(int samples, bool final) override;
  int AddEffect(int port, QAE::IAEEffect* effect) override;
  int SetFormats(int port, QAE::AESmplFmt inFormat, int inChannels, int inRate,
                 QAE::AESmplFmt outFormat, int outChannels, int outRate) override;
  int GetBufferedSamples() override;
  int SetRunning(bool running) override;

 private:
  int BuildGraph();
  void FreeGraph();
  // Moves what the sink has ready into the queue.
  void TakeFromSink();

  std::vector<std::unique_ptr<AEEffectBase>> effects_;
  AEStream in_;
  AEStream out_;
  AVChannelLayout inLayout_{};
  AVChannelLayout outLayout_{};
  bool formatsSet_ = false;

  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  bool running_ = false;

  std::deque<AVFrame*> queue_;  // frames from the sink, oldest first
  int consumed_ = 0;            // samples of the oldest frame already handed out
  std::int64_t buffered_ = 0;   // samples in the queue not yet handed out
  std::int64_t nextPts_ = 0;    // 1/(output rate): for frames that came without timestamps
};

}  // namespace qae
