/*
 * Writes channel layouts into codec contexts and codec parameters, refilling the older channels
 * and channel_layout fields from the layout record each time. It also reads a channel count from
 * whichever description holds one. StoreLayout does the writing, StoreDefault builds a default
 * layout for a count and hands it to StoreLayout, and CountOf does the reading.
 */
#include "media/channel_fields.h"

// The older fields are deprecated but still read by this FFmpeg; writing them is the point.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

template <typename Target>
void StoreLayout(Target* target, const AVChannelLayout& layout) {
  // When the target's own layout is passed, uninit would destroy the source, so the copy is
  // skipped and only the older fields are refreshed.
  if (&target->ch_layout != &layout) {
    av_channel_layout_uninit(&target->ch_layout);
    // A failed copy returns before the older fields are touched.
    if (av_channel_layout_copy(&target->ch_layout, &layout) < 0) return;
  }
  target->channels = target->ch_layout.nb_channels;
  // The older mask exists only for native order; any other order stores 0.
  target->channel_layout =
      target->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? target->ch_layout.u.mask : 0;
}

template <typename Target>
void StoreDefault(Target* target, int channels) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  StoreLayout(target, layout);
  // The temporary layout is released once the target holds its copy.
  av_channel_layout_uninit(&layout);
}

template <typename Source>
int CountOf(const Source* source) {
  // The layout record is tried first, then the older count, then the bits of the older mask, so
  // count 0 with mask 0x3 gives 2.
  if (!source) return 0;
  if (source->ch_layout.nb_channels > 0) return source->ch_layout.nb_channels;
  if (source->channels > 0) return source->channels;
  return av_popcount64(source->channel_layout);
}

}  // namespace

void SetChannelLayout(AVCodecContext* context, const AVChannelLayout& layout) {
  if (context) StoreLayout(context, layout);
}

void SetDefaultChannelLayout(AVCodecContext* context, int channels) {
  if (context) StoreDefault(context, channels);
}

void SetDefaultChannelLayout(AVCodecParameters* parameters, int channels) {
  if (parameters) StoreDefault(parameters, channels);
}

int ChannelCount(const AVCodecContext* context) { return CountOf(context); }

int ChannelCount(const AVCodecParameters* parameters) { return CountOf(parameters); }

#pragma GCC diagnostic pop
