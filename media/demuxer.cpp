/*
 * Opens a local media file with FFmpeg and serves its packets to the converter. InitDeMuxer must
 * run first: it closes any earlier input, opens the new one with an interrupt callback and a
 * file-only protocol whitelist, repairs unmapped video codec ids, reads stream info, picks the
 * best streams and applies any per-format fixer. GetStreamPacket, GetAttachedPic, DiscardStream
 * and SeekStream then act on formatContext. Blocking I/O stops when abortFlag is set or the shared
 * keepRunning flag clears. Each failure is recorded in `error` under the function's name.
 */
#include "media/demuxer.h"

#include <cstring>

#include "media/ffmpeg.h"
#include "media/media_util.h"

namespace {

// The function name recorded with every failure InitDeMuxer reports.
constexpr const char* kInit = "MCDeMuxerBase::InitDeMuxer";

// Video codec tags FFmpeg may leave without a codec, mapped by hand.
AVCodecID CodecFromTag(std::uint32_t tag) {
  // Tags not listed return NONE, and the caller then leaves the stream's codec id as it is.
  if (tag == MKTAG('H', '2', '6', '4')) return AV_CODEC_ID_H264;
  if (tag == MKTAG('H', '2', '6', '5') || tag == MKTAG('X', '2', '6', '5') ||
      tag == MKTAG('x', '2', '6', '5') || tag == MKTAG('H', 'E', 'V', 'C')) {
    return AV_CODEC_ID_HEVC;
  }
  return AV_CODEC_ID_NONE;
}

// The text after the last '.' of the file name, or nothing.
std::string PathExtension(const std::string& path) { return FileExtensionUtf8(path); }

// The previous index is passed in as the wanted stream. Any negative result, whether no stream or
// no decoder, is turned into -1.
int BestStream(AVFormatContext* context, AVMediaType type, int wanted, int related) {
  const int index = av_find_best_stream(context, type, wanted, related, nullptr, 0);
  return index >= 0 ? index : -1;
}

}  // namespace

MCDeMuxerBase::~MCDeMuxerBase() { Close(); }

// FFmpeg polls this during blocking I/O, and a nonzero answer interrupts it. With keepRunning
// null, only abortFlag counts.
int MCDeMuxerBase::InterruptCallback(void* opaque) {
  const auto* self = static_cast<const MCDeMuxerBase*>(opaque);
  if (self->abortFlag.load()) return 1;
  return (self->keepRunning && !self->keepRunning->load()) ? 1 : 0;
}

// Every context gets the callback before it is opened, so that probing and opening can also be
// interrupted.
AVFormatContext* MCDeMuxerBase::AllocContext() {
  AVFormatContext* context = avformat_alloc_context();
  if (context) {
    context->interrupt_callback.callback = &MCDeMuxerBase::InterruptCallback;
    context->interrupt_callback.opaque = this;
  }
  return context;
}

void MCDeMuxerBase::Close() {
  fixer_.reset();
  // avformat_close_input nulls formatContext, so Close can be called again.
  if (formatContext) avformat_close_input(&formatContext);
}

// The options dictionary is consumed on every path, including each early failure.
int MCDeMuxerBase::InitDeMuxer(const char* inputPath, AVDictionary* options) {
  if (!inputPath) {
    av_dict_free(&options);
    error.Set(AVERROR(EINVAL), kInit);
    return AVERROR(EINVAL);
  }
  Close();
  path = inputPath;

  AVFormatContext* context = AllocContext();
  if (!context) {
    av_dict_free(&options);
    error.Set(AVERROR(ENOMEM), kInit);
    return AVERROR(ENOMEM);
  }
  // Defaults are added only where the caller gave no value, so the caller's settings win.
  if (!av_dict_get(options, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE)) {
    av_dict_set(&options, "scan_all_pmts", "1", 0);
  }
  if (!av_dict_get(options, "probesize", nullptr, AV_DICT_MATCH_CASE)) {
    av_dict_set(&options, "probesize", "100M", 0);
  }
  // Inputs are local files. A file that is really a playlist, or a path that names a URL,
  // must not make the engine reach the network; the whitelist also binds what a playlist
  // opens in turn.
  av_dict_set(&options, "protocol_whitelist", "file", 0);

  const std::string extension = PathExtension(path);
  int ret = 0;
  bool opened = false;
  // Only inputs whose extension points to a transport stream, or the "ykv" extension, get this
  // first attempt.
  if (GuessInputFormat(extension) == "mpegts" || extension == "ykv") {
    // Transport streams are read with their own demuxer first: probing may take a damaged
    // stream for something else. Opening consumes options, so the attempt gets a copy.
    AVDictionary* attempt = nullptr;
    av_dict_copy(&attempt, options, 0);
    ret = avformat_open_input(&context, path.c_str(), av_find_input_format("mpegts"), &attempt);
    av_dict_free(&attempt);
    // An open that finds no streams is treated as a failure, and the file is then probed normally.
    if (ret >= 0 && context->nb_streams > 0) {
      opened = true;
    } else {
      if (ret >= 0) avformat_close_input(&context);
      context = AllocContext();  // a failed open has freed the context
      if (!context) {
        av_dict_free(&options);
        error.Set(AVERROR(ENOMEM), kInit);
        return AVERROR(ENOMEM);
      }
    }
  }
  // The fallback open probes the format and gets the original options.
  if (!opened) ret = avformat_open_input(&context, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (ret < 0) {
    // avformat_open_input frees the context when it fails.
    error.Set(ret, kInit);
    return ret;
  }

  // Codec ids are repaired before stream info is read, so that this step can open a decoder for
  // those streams.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVCodecParameters* par = context->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_NONE &&
        par->codec_tag != 0) {
      const AVCodecID mapped = CodecFromTag(par->codec_tag);
      if (mapped != AV_CODEC_ID_NONE) par->codec_id = mapped;
    }
  }

  ret = avformat_find_stream_info(context, nullptr);
  if (ret < 0) {
    avformat_close_input(&context);
    error.Set(ret, kInit);
    return ret;
  }
  // Reading stream info can leave the I/O context marked at end of file; clearing the mark lets
  // av_read_frame start normally.
  if (context->pb) context->pb->eof_reached = 0;

  bestVideoIndex = BestStream(context, AVMEDIA_TYPE_VIDEO, bestVideoIndex, -1);
  // Audio is chosen related to the chosen video; subtitles are chosen related to audio, or to
  // video when there is no audio.
  bestAudioIndex = BestStream(context, AVMEDIA_TYPE_AUDIO, bestAudioIndex, bestVideoIndex);
  bestSubtitleIndex = BestStream(context, AVMEDIA_TYPE_SUBTITLE, bestSubtitleIndex,
                                 bestAudioIndex >= 0 ? bestAudioIndex : bestVideoIndex);

  const auto& fixers = FmtBugfixers();
  if (context->iformat && context->iformat->name) {
    const auto found = fixers.find(context->iformat->name);
    if (found != fixers.end()) {
      // The fixer is kept until Close, which releases it before the context.
      fixer_ = found->second();
      fixer_->Fix(context);
    }
  }
  // formatContext is set only on full success, so after any failure it stays null from the earlier
  // Close.
  formatContext = context;
  return 0;
}

void MCDeMuxerBase::Abort() { abortFlag.store(true); }

int MCDeMuxerBase::GetStreamPacket(AVPacket* packet) {
  av_packet_unref(packet);
  // Nothing is open, so nothing more will come.
  if (!formatContext) return AVERROR_EOF;
  const int ret = av_read_frame(formatContext, packet);
  if (ret >= 0) {
    // Packets without a pts take their dts.
    if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
    return 0;
  }
  if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN)) {
    // End of file and "try again" are not failures: only the code is stored, and no function name
    // is recorded.
    error.code = ret;
    return ret;
  }
  error.Set(ret, "MCDeMuxerBase::GetStreamPacket");
  return ret;
}

// The best video stream is used if it is an attached picture; otherwise the first attached picture
// is used. With none, 0 is returned with an empty packet.
int MCDeMuxerBase::GetAttachedPic(AVPacket* packet) {
  av_packet_unref(packet);
  if (!formatContext) return 0;
  const AVStream* picture = nullptr;
  if (bestVideoIndex >= 0 && static_cast<unsigned>(bestVideoIndex) < formatContext->nb_streams &&
      (formatContext->streams[bestVideoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    picture = formatContext->streams[bestVideoIndex];
  }
  for (unsigned i = 0; !picture && i < formatContext->nb_streams; ++i) {
    if (formatContext->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
      picture = formatContext->streams[i];
    }
  }
  if (!picture) return 0;
  const int ret = av_packet_ref(packet, &picture->attached_pic);
  if (ret < 0) error.Set(ret, "MCDeMuxerBase::GetAttachedPic");
  return ret;
}

void MCDeMuxerBase::DiscardStream(int index) {
  if (!formatContext || index < 0 || static_cast<unsigned>(index) >= formatContext->nb_streams) {
    return;
  }
  // The demuxer then drops every packet of this stream; indexes out of range are ignored.
  formatContext->streams[index]->discard = AVDISCARD_ALL;
}

int MCDeMuxerBase::SeekStream(int streamIndex, std::int64_t target, bool flag) {
  if (!formatContext) {
    error.Set(AVERROR(EINVAL), "MCDeMuxerBase::SeekStream");
    return AVERROR(EINVAL);
  }
  const AVInputFormat* format = formatContext->iformat;
  // With the flag set, an Ogg input with discontinuous timestamps seeks to its start time instead
  // of the target.
  if (flag && format && format->name && std::strcmp(format->name, "ogg") == 0 &&
      (format->flags & AVFMT_TS_DISCONT)) {
    target = formatContext->start_time;
  }
  // Any position is accepted; with stream index -1, FFmpeg reads the target in AV_TIME_BASE units,
  // and the backward flag prefers a point at or before it.
  const int ret = avformat_seek_file(formatContext, streamIndex, INT64_MIN, target, INT64_MAX,
                                     AVSEEK_FLAG_BACKWARD);
  if (ret < 0) error.Set(ret, "MCDeMuxerBase::SeekStream");
  return ret;
}
