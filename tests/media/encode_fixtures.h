// The output half of a conversion for tests and benchmarks: streams laid out from a job and
// the input streams, encoders, muxer; frames drawn in the format an opened encoder chose; and
// what ffprobe reads back from a written file.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/channel_fields.h"
#include "media/convert_param.h"
#include "media/decoder.h"
#include "media/demuxer.h"
#include "media/encoder.h"
#include "media/hw_encoder.h"
#include "media/muxer.h"
#include "media/output_params.h"
#include "media/stream_choice.h"
#include "tests/media/media_fixtures.h"

namespace qxtest {

// Codec parameters and a dictionary that free themselves.
struct CodecParams {
  AVCodecParameters* p = avcodec_parameters_alloc();
  CodecParams() = default;
  CodecParams(CodecParams&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  CodecParams(const CodecParams&) = delete;
  ~CodecParams() { avcodec_parameters_free(&p); }
};

inline CodecParams VideoParams(AVCodecID id, int width, int height,
                               AVPixelFormat format = AV_PIX_FMT_YUV420P) {
  CodecParams par;
  par.p->codec_type = AVMEDIA_TYPE_VIDEO;
  par.p->codec_id = id;
  par.p->width = width;
  par.p->height = height;
  par.p->format = format;
  return par;
}

inline CodecParams AudioParams(AVCodecID id, AVSampleFormat format, int rate, int channels,
                               std::int64_t bitRate = 0) {
  CodecParams par;
  par.p->codec_type = AVMEDIA_TYPE_AUDIO;
  par.p->codec_id = id;
  par.p->format = format;
  par.p->sample_rate = rate;
  par.p->bit_rate = bitRate;
  SetDefaultChannelLayout(par.p, channels);
  return par;
}

struct Dictionary {
  AVDictionary* d = nullptr;
  Dictionary() = default;
  Dictionary(std::initializer_list<std::pair<const char*, const char*>> entries) {
    for (const auto& [k, v] : entries) av_dict_set(&d, k, v, 0);
  }
  Dictionary(const Dictionary&) = delete;
  ~Dictionary() { av_dict_free(&d); }
  const char* Get(const char* key) const {
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : nullptr;
  }
  std::map<std::string, std::string> All() const { return Entries(d); }
  static std::map<std::string, std::string> Entries(const AVDictionary* dict) {
    std::map<std::string, std::string> all;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) all[e->key] = e->value;
    return all;
  }
};

// Lays out, opens and feeds the output streams the way the conversion's states do: output
// parameters from the job and the input stream, the container's fixes, the encoder (hardware
// first when the job says so), side data, tags, header, packets rescaled from the encoder's
// time base to the stream's, and the trailer.
class EngineOutput {
 public:
  struct Stream {
    std::unique_ptr<MCEnCoderBase> encoder;
    int index = -1;
    int packets = 0;
  };

  int Open(const std::string& path, const char* format = nullptr) {
    const int ret = muxer.InitOutputFmt(path.c_str(), format);
    if (ret >= 0) muxer.GetDefaultCodecs(defaults[0], defaults[1], defaults[2], defaults[3]);
    return ret;
  }

  int DefaultCodec(const AVStream* input) const {
    switch (input->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        return defaults[0];
      case AVMEDIA_TYPE_AUDIO:
        return defaults[1];
      case AVMEDIA_TYPE_SUBTITLE: {
        const AVCodecDescriptor* d = avcodec_descriptor_get(input->codecpar->codec_id);
        return (d && (d->props & AV_CODEC_PROP_TEXT_SUB)) ? defaults[2] : defaults[3];
      }
      default:
        return 0;
    }
  }

  // One output stream for the input stream, with its encoder opened.
  int AddStream(const MCConvertParam& job, AVStream* input,
                const AVCodecContext* decoder = nullptr) {
    AVCodecParameters* par = nullptr;
    AVDictionary* options = nullptr;
    AVRational timeBase{};
    int ret = SetupOutputCodecParams(job, DefaultCodec(input), input, &par, &options, &timeBase);
    if (ret < 0) return ret;
    ret = muxer.AddStream(par, &timeBase);
    Stream& s = streams[par->codec_type];
    if (job.hardwareFirst) {
      s.encoder = std::make_unique<MCEnCoderHw>();
    } else {
      s.encoder = std::make_unique<MCEnCoderBase>();
    }
    if (ret >= 0) {
      s.index = ret;
      if (muxer.formatContext->oformat->flags & AVFMT_GLOBALHEADER) {
        av_dict_set(&options, "flags", "+global_header", AV_DICT_APPEND);
      }
      ret = s.encoder->InitEnCoder(par, timeBase, &options, decoder);
    }
    if (ret >= 0) CopyStreamSideData(muxer.formatContext->streams[s.index], s.encoder->codecContext);
    avcodec_parameters_free(&par);
    av_dict_free(&options);
    return ret;
  }

  int Start(MCConvertParam& job, MCDeMuxerBase& demuxer) {
    const int ret = SetupOutputMetadata(job, demuxer, muxer);
    return ret < 0 ? ret : muxer.WriteHead(nullptr);
  }

  const AVCodecContext* Encoder(AVMediaType type) const {
    const Stream& s = streams[type];
    return s.encoder ? s.encoder->codecContext : nullptr;
  }

  // Encodes a frame or subtitle and writes every packet it yields. A frame the encoder
  // refuses (a timestamp not after the last) gives AVERROR(EAGAIN).
  int Encode(AVMediaType type, AVFrame* frame, AVSubtitle* subtitle = nullptr) {
    Stream& s = streams[type];
    const int ret = s.encoder->SendFrame(frame, subtitle);
    if (ret < 0 && ret != AVERROR_EOF) return ret;
    return Drain(s);
  }

  // Drains every encoder and writes the trailer.
  int Finish() {
    for (Stream& s : streams) {
      if (!s.encoder) continue;
      s.encoder->SendFrame(nullptr, nullptr);
      const int ret = Drain(s);
      if (ret < 0) return ret;
    }
    return muxer.WriteTrailer();
  }

  MCMuxerBase muxer;
  int defaults[4] = {0, 0, 0, 0};  // video, audio, text subtitle, bitmap subtitle
  std::array<Stream, kMediaTypeCount> streams;

 private:
  int Drain(Stream& s) {
    Packet packet;
    for (;;) {
      int ret = s.encoder->EnCodeFrame(packet.p);
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
      if (ret < 0) return ret;
      packet.p->stream_index = s.index;
      av_packet_rescale_ts(packet.p, s.encoder->codecContext->time_base,
                           muxer.formatContext->streams[s.index]->time_base);
      ret = muxer.WritePacket(packet.p);
      if (ret < 0) return ret;
      ++s.packets;
    }
  }
};

// A frame of a 440 Hz tone in the encoder's sample format, rate and layout: `samples` long
// (the encoder's frame size when 0), starting `start` samples into the tone, pts in samples.
inline int DrawTone(const AVCodecContext* encoder, std::int64_t start, int samples, AVFrame* frame) {
  av_frame_unref(frame);
  frame->format = encoder->sample_fmt;
  frame->sample_rate = encoder->sample_rate;
  frame->nb_samples = samples > 0 ? samples : (encoder->frame_size > 0 ? encoder->frame_size : 1024);
  if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0) return AVERROR(ENOMEM);
  int ret = av_frame_get_buffer(frame, 0);
  if (ret < 0) return ret;
  const AVSampleFormat packedFormat = av_get_packed_sample_fmt(encoder->sample_fmt);
  const bool planar = av_sample_fmt_is_planar(encoder->sample_fmt);
  const int channels = frame->ch_layout.nb_channels;
  for (int i = 0; i < frame->nb_samples; ++i) {
    const double v = 0.5 * std::sin(2 * M_PI * 440.0 * double(start + i) / encoder->sample_rate);
    for (int c = 0; c < channels; ++c) {
      const int plane = planar ? c : 0;
      const int at = planar ? i : i * channels + c;
      std::uint8_t* data = frame->extended_data[plane];
      switch (packedFormat) {
        case AV_SAMPLE_FMT_U8: data[at] = static_cast<std::uint8_t>(128 + v * 127); break;
        case AV_SAMPLE_FMT_S16: reinterpret_cast<std::int16_t*>(data)[at] = static_cast<std::int16_t>(v * 32767); break;
        case AV_SAMPLE_FMT_S32: reinterpret_cast<std::int32_t*>(data)[at] = static_cast<std::int32_t>(v * 2147483647.0); break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(data)[at] = static_cast<float>(v); break;
        case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(data)[at] = v; break;
        default: return AVERROR(EINVAL);
      }
    }
  }
  frame->pts = start;
  return 0;
}

// A picture in the encoder's pixel format and size: every plane holds a byte pattern that
// moves with the frame number (PAL8 gets a palette too); pts is the number.
inline int DrawPicture(const AVCodecContext* encoder, int number, AVFrame* frame) {
  av_frame_unref(frame);
  frame->format = encoder->pix_fmt;
  frame->width = encoder->width;
  frame->height = encoder->height;
  int ret = av_frame_get_buffer(frame, 0);
  if (ret < 0) return ret;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(encoder->pix_fmt);
  for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
    if (plane == 1 && (desc->flags & AV_PIX_FMT_FLAG_PAL)) {
      auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
      for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | (i * 7 & 0xFF);
      continue;
    }
    const int rows = plane == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < frame->linesize[plane]; ++x) {
        frame->data[plane][y * frame->linesize[plane] + x] = static_cast<std::uint8_t>(x + y + number * 8);
      }
    }
  }
  frame->pts = number;
  return 0;
}

// ffprobe's reading of a file as its flat keys ("streams.stream.0.codec_name" ...), values
// without quotes; frames and packets counted. Empty when ffprobe fails.
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file) {
  std::string text;
  if (!RunTool("/usr/bin/ffprobe",
               {"-v", "error", "-count_frames", "-count_packets", "-show_entries",
                "stream=index,codec_type,codec_name,width,height,pix_fmt,sample_rate,channels,"
                "nb_read_frames,nb_read_packets:stream_disposition=attached_pic:"
                "format=format_name,duration:format_tags",
                "-of", "flat", file.string()},
               &text)) {
    return {};
  }
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

}  // namespace qxtest
