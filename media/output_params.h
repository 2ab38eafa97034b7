// What each output stream of a conversion shall be (codec, parameters, encoder time base and
// options) from the job and the input stream, and the tags of the output file.
#pragma once

#include "media/convert_param.h"
#include "media/ffmpeg.h"

class MCDeMuxerBase;
class MCMuxerBase;

// The frame-rate factor as the frame-dropping hook takes it: a rational with a denominator of
// at most 1000, 1/1 when that has no numerator or denominator.
AVRational FrameRateFactorRational(double factor);

// For the input stream: the codec is the job's id for the stream's media type, else
// `defaultCodecId`. On success `parameters` receives new codec parameters (freed by the caller
// with avcodec_parameters_free), `options` a new dictionary (freed by the caller; whatever it
// held before is freed) and `timeBase` the encoder time base. AVERROR(EINVAL) when no codec of
// the stream's media type has that id, AVERROR(ENOMEM) when an allocation fails.
int SetupOutputCodecParams(const MCConvertParam& job, int defaultCodecId, AVStream* inputStream,
                           AVCodecParameters** parameters, AVDictionary** options,
                           AVRational* timeBase);

// The audio part of the above: sample format, rate, bit rate, channels, codec options and time
// base of `parameters`, whose codec id is set. 0 or AVERROR(ENOMEM).
int SetupAudioCodecParams(const MCConvertParam& job, AVCodecParameters* parameters,
                          const AVCodecParameters* inputParameters, AVRational* timeBase,
                          AVDictionary** options);

// Adds the input's tags to the job's metadata (the job's own tags win) and writes them into
// the output container, in UTF-8 or, for .wav and .aac outputs, in the OEM code page; the
// input audio stream's tags go onto the output audio stream. Call it after the streams were
// added and before the header. Returns the result of the last dictionary copy.
int SetupOutputMetadata(MCConvertParam& job, MCDeMuxerBase& demuxer, MCMuxerBase& muxer);
