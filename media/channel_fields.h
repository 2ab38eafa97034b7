// Channel layouts of codec contexts and codec parameters. This FFmpeg keeps two descriptions of
// the channels side by side (the layout record and the older mask and count); where they
// disagree, opening a codec takes the older one. Every change of channels therefore goes
// through these helpers, which keep both in step.
#pragma once

#include "media/ffmpeg.h"

// The given layout, or the default layout of `channels` channels.
void SetChannelLayout(AVCodecContext* context, const AVChannelLayout& layout);
void SetDefaultChannelLayout(AVCodecContext* context, int channels);
void SetDefaultChannelLayout(AVCodecParameters* parameters, int channels);

// The number of channels, whichever description holds it.
int ChannelCount(const AVCodecContext* context);
int ChannelCount(const AVCodecParameters* parameters);
