// The effects: each describes itself as a piece of an FFmpeg filter graph, which the linker
// joins into one graph between its source and its sink.
#pragma once

#include <memory>
#include <string>

#include "tools/qvmAudioEffect/ae_arg.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace qae {

// What flows at one point of the chain.
struct AEStream {
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  int channels = 0;
  int rate = 0;
};

// The graph description being built: a line of filters from the label "in" to the current
// label, with side branches of their own labels.
class AEGraphText {
 public:
  // Appends "[current]filter[next]" and moves on to the next label.
  void Append(const std::string& filter);
  // Starts a side branch with a source filter; returns its label.
  std::string Branch(const std::string& filters);
  // Joins the current label and a side branch into a two-input filter.
  void Join(const std::string& sideLabel, const std::string& filter);

  const std::string& text() const { return text_; }
  const std::string& current() const { return current_; }

 private:
  std::string NewLabel();

  std::string text_;
  std::string current_ = "in";
  int counter_ = 0;
};

// The standard layout of a channel count as FFmpeg writes it ("stereo", "7.1"), or "<n>c"
// (channels without an order) where FFmpeg has none.
std::string LayoutText(int channels);

// The filters that bring `stream` to exactly `target` (channels, then format and rate),
// comma-separated; `stream` becomes the target.
std::string FinalConversion(AEStream& stream, const AEStream& target);

// Between QAE::AESmplFmt and FFmpeg's sample formats; NONE for a format the other lacks.
AVSampleFormat AeToFfFormat(int aeFormat);
int FfToAeFormat(int ffFormat);

class AEEffectBase : public QAE::IAEEffect {
 public:
  QAE::IAEArg* GetArg() override { return &arg_; }
  // Adds the effect's filters after the current label; 0 or a negative FFmpeg code.
  virtual int Describe(AEStream& stream, AEGraphText& graph) const = 0;

 protected:
  AEArg arg_;
};

// A new effect of the type, or null for a type the library lacks.
std::unique_ptr<AEEffectBase> MakeEffect(int type);

}  // namespace qae
