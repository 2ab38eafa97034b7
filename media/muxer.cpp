/*
 * Wraps one FFmpeg output container and moves it through three stages. InitOutputFmt allocates the
 * format context. AddStream and SetOutputIo are accepted only in the Setup stage. WriteHead opens
 * the output, either the caller's I/O context or the path through the file protocol, and moves to
 * Writing. WritePacket requires Writing, and WriteTrailer moves to Finished. Every refusal and
 * FFmpeg failure goes through Fail, which records the code and function in `error` and returns the
 * code. Close runs from InitOutputFmt and the destructor, frees the context and returns to Setup.
 */
#include "media/muxer.h"

#include <cctype>
#include <cstring>
#include <string>

#include "media/channel_fields.h"
#include "media/media_util.h"

namespace {

// Compared with the int AVPacket::size, so WritePacket refuses anything larger before it reaches
// av_interleaved_write_frame.
constexpr int kMaxPacketSize = 1073741824;  // 1 GiB

// One override row: the format's whole extensions text must equal `extensions` exactly. For
// example a format listing "asf,wmv,wma" matches only that full text, never a row holding just
// "wmv".
struct DefaultCodecRow {
  const char* extensions;
  AVCodecID codec;
};

// Looked up by the output format's whole extensions text; the first matching row wins.
const DefaultCodecRow kDefaultVideo[] = {
    {"avi", AV_CODEC_ID_H264},
    {"flv", AV_CODEC_ID_H264},
    {"wtv", AV_CODEC_ID_H264},
    {"rm,ra", AV_CODEC_ID_RV20},
    {"webm", AV_CODEC_ID_VP8},
    {"ogv", AV_CODEC_ID_VP8},
    {"asf,wmv,wma", AV_CODEC_ID_MPEG4},
    {"ts,m2t,m2ts,mts", AV_CODEC_ID_H264},
};
// Text subtitle overrides, applied only when the format's extensions text is exactly the single
// extension shown.
const DefaultCodecRow kDefaultTextSubtitle[] = {
    {"mp4", AV_CODEC_ID_MOV_TEXT}, {"mkv", AV_CODEC_ID_ASS},      {"mov", AV_CODEC_ID_MOV_TEXT},
    {"webm", AV_CODEC_ID_WEBVTT},  {"3gp", AV_CODEC_ID_MOV_TEXT},
};
// Bitmap subtitle overrides, chosen by the same exact-text rule.
const DefaultCodecRow kDefaultBitmapSubtitle[] = {
    {"mp4", AV_CODEC_ID_DVD_SUBTITLE},
    {"mkv", AV_CODEC_ID_DVD_SUBTITLE},
};
// Audio overrides. For "webm" this replaces whatever audio codec the format itself names.
const DefaultCodecRow kDefaultAudio[] = {
    {"mkv", AV_CODEC_ID_AAC},
    {"webm", AV_CODEC_ID_VORBIS},
};

// Leaves `result` untouched when no row matches, so the format's own default, or the 0 set before,
// survives. The first matching row decides.
template <std::size_t N>
void Override(const DefaultCodecRow (&table)[N], const char* extensions, int& result) {
  for (const DefaultCodecRow& row : table) {
    if (std::strcmp(row.extensions, extensions) == 0) {
      result = row.codec;
      return;
    }
  }
}

// False for a null context, a missing output format or a nameless one, so callers may ask before
// InitOutputFmt has run.
bool NameIs(const AVFormatContext* context, const char* name) {
  return context && context->oformat && context->oformat->name &&
         std::strcmp(context->oformat->name, name) == 0;
}

// Works on a copy. The cast to unsigned char keeps tolower defined for bytes above 127, such as
// UTF-8 continuation bytes.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whole frames per second of a time base; 0 when it has no numerator.
int FramesPerSecond(AVRational timeBase) {
  // Integer division: a time base of 1/25 gives 25, and 1001/30000 gives 29.
  return timeBase.num ? timeBase.den / timeBase.num : 0;
}

}  // namespace

MCMuxerBase::~MCMuxerBase() { Close(); }

// A caller's I/O context is only flushed and detached, because its owner frees it. Only a context
// this muxer opened itself is closed. A second call does nothing to FFmpeg, since formatContext is
// then null. The stage returns to Setup in every case.
void MCMuxerBase::Close() {
  if (formatContext) {
    if (callerIo_) {
      avio_flush(callerIo_);
      // With pb cleared, avformat_free_context leaves the caller's context alone.
      formatContext->pb = nullptr;
    } else if (!(formatContext->oformat->flags & AVFMT_NOFILE)) {
      avio_closep(&formatContext->pb);
    }
    avformat_free_context(formatContext);
    formatContext = nullptr;
  }
  callerIo_ = nullptr;
  stage_ = Stage::Setup;
}

int MCMuxerBase::Fail(int code, const char* function) {
  error.Set(code, function);
  return code;
}

// A null path fails before anything is closed. Otherwise any previous container is closed first,
// so a failed call leaves the muxer with no container. An empty formatName counts as none.
int MCMuxerBase::InitOutputFmt(const char* path, const char* formatName) {
  constexpr const char* kInit = "MCMuxerBase::InitOutputFmt";
  if (!path) return Fail(AVERROR(EINVAL), kInit);
  Close();
  const char* format = (formatName && *formatName) ? formatName : nullptr;
  // FFmpeg guesses no container for ".3gpp", the long name of ".3gp".
  if (!format && Lower(FileExtensionUtf8(path)) == "3gpp") format = "3gp";
  AVFormatContext* context = nullptr;
  const int ret = avformat_alloc_output_context2(&context, nullptr, format, path);
  // The allocation may report success and still leave the context null; that case becomes ENOMEM.
  if (ret < 0 || !context) return Fail(ret < 0 ? ret : AVERROR(ENOMEM), kInit);
  formatContext = context;
  outputPath = path;
  return 0;
}

// All four outputs are zeroed first, so a muxer without a container reports no defaults. The order
// is: the format's own ids, the subtitle id split by the text property, the table overrides, then
// the AMR-NB fallback. For example, a format whose extensions are "webm" ends with VP8 video,
// Vorbis audio and WebVTT text subtitles.
void MCMuxerBase::GetDefaultCodecs(int& video, int& audio, int& textSubtitle,
                                   int& bitmapSubtitle) const {
  video = audio = textSubtitle = bitmapSubtitle = 0;
  if (!formatContext || !formatContext->oformat) return;
  const AVOutputFormat* format = formatContext->oformat;
  if (format->video_codec != AV_CODEC_ID_NONE) video = format->video_codec;
  if (format->audio_codec != AV_CODEC_ID_NONE) audio = format->audio_codec;
  if (format->subtitle_codec != AV_CODEC_ID_NONE) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(format->subtitle_codec);
    // A subtitle codec without a descriptor counts as bitmap.
    if (descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB)) {
      textSubtitle = format->subtitle_codec;
    } else {
      bitmapSubtitle = format->subtitle_codec;
    }
  }
  if (format->extensions) {
    Override(kDefaultVideo, format->extensions, video);
    Override(kDefaultTextSubtitle, format->extensions, textSubtitle);
    Override(kDefaultBitmapSubtitle, format->extensions, bitmapSubtitle);
    Override(kDefaultAudio, format->extensions, audio);
  }
  // 3GP's own default, AMR-NB, has no encoder in this FFmpeg; AAC is what the container holds
  // besides it.
  if (audio == AV_CODEC_ID_AMR_NB && !avcodec_find_encoder(AV_CODEC_ID_AMR_NB) &&
      avformat_query_codec(format, AV_CODEC_ID_AAC, FF_COMPLIANCE_NORMAL) == 1) {
    // avformat_query_codec gives 1 only when the container is known to hold AAC. A 0 or negative
    // answer keeps AMR-NB.
    audio = AV_CODEC_ID_AAC;
  }
}

// The encoder found for the codec id may be null, and it is only a hint to avformat_new_stream.
// Copying the caller's parameters overwrites the new stream's codecpar, except the tag, which is
// put back. After the container fixes, the possibly changed parameters and time base are copied
// back. The caller therefore sets up its encoder with what the container will hold.
int MCMuxerBase::AddStream(AVCodecParameters* parameters, AVRational* timeBase) {
  constexpr const char* kAdd = "MCMuxerBase::AddStream";
  // Streams cannot join a file whose header is written.
  if (!formatContext || !parameters || !timeBase || stage_ != Stage::Setup) {
    return Fail(AVERROR(EINVAL), kAdd);
  }
  AVStream* stream = avformat_new_stream(formatContext, avcodec_find_encoder(parameters->codec_id));
  if (!stream) return Fail(AVERROR(ENOMEM), kAdd);
  const std::uint32_t tag = stream->codecpar->codec_tag;
  int ret = avcodec_parameters_copy(stream->codecpar, parameters);
  if (ret < 0) return Fail(ret, kAdd);
  stream->codecpar->codec_tag = tag;  // 0: the muxer chooses the tag
  stream->time_base = *timeBase;

  if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    FixStreamForFormat(stream);
  } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
    FixAudioStream(stream);
  }
  *timeBase = stream->time_base;
  ret = avcodec_parameters_copy(parameters, stream->codecpar);
  if (ret < 0) return Fail(ret, kAdd);
  // Index 0 is a valid result, so callers must test for a negative value, not for zero.
  return stream->index;
}

// FLV and SWF keep only 11025, 22050 or 44100 Hz and at most stereo: 48000 Hz becomes 44100, and 6
// channels become 2. MXF forces 48000 Hz. WTV raises anything below 44100 to 44100. AMV forces
// 22050 Hz mono. Other formats keep what they were given.
void MCMuxerBase::FixAudioStream(AVStream* stream) {
  AVCodecParameters* par = stream->codecpar;
  if (NameIs(formatContext, "flv") || NameIs(formatContext, "swf")) {
    if (par->sample_rate != 11025 && par->sample_rate != 22050 && par->sample_rate != 44100) {
      par->sample_rate = 44100;
    }
    if (ChannelCount(par) > 2) SetDefaultChannelLayout(par, 2);
  } else if (NameIs(formatContext, "mxf")) {
    par->sample_rate = 48000;
  } else if (NameIs(formatContext, "wtv")) {
    if (par->sample_rate < 44100) par->sample_rate = 44100;
  } else if (NameIs(formatContext, "amv")) {
    par->sample_rate = 22050;
    SetDefaultChannelLayout(par, 1);
  }
}

// MXF time base 1/25 gives fps 25 and becomes 1/30, while 1/50 becomes 1/60. For GIF, 1/120
// becomes 1/100, 1001/30000 gives fps 29 and becomes 1/29, and a rate below one frame per second
// (fps 0) is left alone.
void MCMuxerBase::FixStreamForFormat(AVStream* stream) {
  const int fps = FramesPerSecond(stream->time_base);
  if (NameIs(formatContext, "mxf")) {
    stream->time_base = fps <= 30 ? AVRational{1, 30} : AVRational{1, 60};
  } else if (NameIs(formatContext, "mp3") || NameIs(formatContext, "flac")) {
    stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;  // cover art
  } else if (NameIs(formatContext, "asf")) {
    // Only the asf muxer writing a path whose extension is "wma" marks the video as cover art.
    if (FileExtensionUtf8(outputPath) == "wma") stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
  } else if (NameIs(formatContext, "gif")) {
    if (fps > 100) {
      stream->time_base = AVRational{1, 100};
    } else if (fps >= 1) {
      stream->time_base = AVRational{1, fps};
    }
  }
}

// Only records the context; WriteHead later installs it as pb. It is refused before a container
// exists and once the header is written.
int MCMuxerBase::SetOutputIo(AVIOContext* io) {
  if (!formatContext || !io || stage_ != Stage::Setup) {
    return Fail(AVERROR(EINVAL), "MCMuxerBase::SetOutputIo");
  }
  callerIo_ = io;
  return 0;
}

// Works on a copy of the options, so the caller's dictionary stays as given. mp3 output is forced
// to ID3v2.3, overriding any value the caller passed. pb is opened only when the format writes a
// file and has none yet. On failure the stage stays Setup, and Close later releases whatever pb
// was opened.
int MCMuxerBase::WriteHead(AVDictionary* options) {
  constexpr const char* kHead = "MCMuxerBase::WriteHead";
  if (!formatContext || stage_ != Stage::Setup) return Fail(AVERROR(EINVAL), kHead);
  AVDictionary* muxerOptions = nullptr;
  av_dict_copy(&muxerOptions, options, 0);
  if (NameIs(formatContext, "mp3")) av_dict_set(&muxerOptions, "id3v2_version", "3", 0);

  int ret = 0;
  if (!(formatContext->oformat->flags & AVFMT_NOFILE) && !formatContext->pb) {
    if (callerIo_) {
      formatContext->pb = callerIo_;
    } else {
      // The output is a file: its name is taken literally, never as another protocol's URL.
      AVDictionary* ioOptions = nullptr;
      // Together with the "file:" prefix, this makes a path such as "http:x.mp4" open as the local
      // file of that name.
      av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
      ret = avio_open2(&formatContext->pb, ("file:" + outputPath).c_str(), AVIO_FLAG_WRITE,
                       nullptr, &ioOptions);
      av_dict_free(&ioOptions);
    }
  }
  // The header is written only if opening succeeded. Options the muxer leaves unused are freed
  // without being reported.
  if (ret >= 0) ret = avformat_write_header(formatContext, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (ret < 0) return Fail(ret, kHead);
  stage_ = Stage::Writing;
  return 0;
}

// Size is checked before the stage, so an oversized packet reports ENOSPC whatever the stage.
// av_interleaved_write_frame takes over the packet's data and leaves the caller's packet blank, on
// success and on failure.
int MCMuxerBase::WritePacket(AVPacket* packet) {
  constexpr const char* kWrite = "MCMuxerBase::WritePacket";
  if (!packet) return Fail(AVERROR(EINVAL), kWrite);
  // Refused before FFmpeg would copy it.
  if (packet->size > kMaxPacketSize) return Fail(AVERROR(ENOSPC), kWrite);
  if (!formatContext || stage_ != Stage::Writing) return Fail(AVERROR(EINVAL), kWrite);
  const int ret = av_interleaved_write_frame(formatContext, packet);
  if (ret < 0) return Fail(ret, kWrite);
  return 0;
}

// The stage moves to Finished before the trailer is written, so even after a failed trailer no
// further packet or trailer is accepted.
int MCMuxerBase::WriteTrailer() {
  constexpr const char* kTrailer = "MCMuxerBase::WriteTrailer";
  if (!formatContext || stage_ != Stage::Writing) return Fail(AVERROR(EINVAL), kTrailer);
  stage_ = Stage::Finished;
  const int ret = av_write_trailer(formatContext);
  if (ret < 0) return Fail(ret, kTrailer);
  return 0;
}
