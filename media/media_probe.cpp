/*
 * Builds a MCMediaInfo record for one file. Probe opens the file with a fresh demuxer. CollectInfo
 * walks the format context's streams, turns each audio, video and subtitle stream into an info
 * record through the helpers below, and copies the streams at the demuxer's best indices into the
 * record's own audio and video fields. It then asks the MediaInfoLib handle for durations and bit
 * rates that are missing or above the container's rate; a file with no usable stream yields null.
 */
#include "media/media_probe.h"

#include <cctype>

#include "core/neutral_text.h"
#include "media/demuxer.h"
#include "media/media_util.h"
#include "media/mediainfo_query.h"
#include "media/metadata_tags.h"
#include "media/stream_choice.h"

namespace {

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry in turn, so all of the stream's
// metadata is read; a null value is stored as an empty text.
std::map<std::string, std::string> StreamTags(const AVStream* stream) {
  std::map<std::string, std::string> tags;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(stream->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    tags[entry->key] = entry->value ? entry->value : "";  // a repeated key keeps its last value
  }
  return tags;
}

// A stream's duration in seconds, at millisecond precision; 0 when unknown.
double StreamSeconds(const AVStream* stream) {
  // Example: a duration of 900000 in a 1/90000 time base rescales to 10000 ms, giving 10.0; an
  // unknown duration rescales to a negative count and reads as 0.
  const std::int64_t ms = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
  return ms < 0 ? 0.0 : static_cast<double>(ms) / 1000.0;
}

std::string CodecName(int codecId) {
  const char* name = avcodec_get_name(static_cast<AVCodecID>(codecId));
  return name ? name : "";
}

MCAudioInfo AudioInfo(const AVStream* stream, int index) {
  const AVCodecParameters* par = stream->codecpar;
  MCAudioInfo info;
  info.streamIndex = index;
  info.channels = par->ch_layout.nb_channels;
  info.sampleRate = par->sample_rate;
  info.bitsPerRawSample = par->bits_per_raw_sample;
  info.bitRateKbps = static_cast<double>(par->bit_rate) / 1000.0;
  info.duration = StreamSeconds(stream);
  info.timeBase = stream->time_base;
  info.codecId = par->codec_id;
  info.codecName = CodecName(par->codec_id);
  info.tags = StreamTags(stream);
  return info;
}

MCVideoInfo VideoInfo(AVFormatContext* context, AVStream* stream, int index) {
  const AVCodecParameters* par = stream->codecpar;
  MCVideoInfo info;
  info.streamIndex = index;
  info.codecName = MCUtf8ToWide(CodecName(par->codec_id));
  info.width = par->width;
  info.height = par->height;
  info.sampleAspectRatio = par->sample_aspect_ratio;
  info.sizeText = std::to_wstring(par->width) + L"x" + std::to_wstring(par->height);
  info.duration = StreamSeconds(stream);
  info.frameRate = SanitizeFrameRate(stream, av_guess_frame_rate(context, stream, nullptr));
  const AVRational real = stream->r_frame_rate;
  // An r_frame_rate with a zero denominator leaves frameCount at 0. Example: 10.0 s at 30000/1001
  // gives 10 / 1001 * 30000 = 299.7, truncated to 299.
  if (real.den != 0) {
    info.frameCount = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(info.duration / real.den * real.num));
  }
  info.bitRateKbps = par->bit_rate / 1000;
  info.timeBase = stream->time_base;
  info.codecId = par->codec_id;
  info.tags = StreamTags(stream);
  if (const double rotation = GetStreamRotation(stream); rotation != 0.0) {
    info.tags["rotate"] = NeutralFixedText(rotation);  // "%lf" in the C locale
  }
  return info;
}

}  // namespace

void MCMediaInfo::Delete() { delete this; }

void ParseFormatNames(MCMediaInfo& info, const char* names) {
  if (!names) return;
  // The names are split as given, without lower-casing; key and value are the same name, so a
  // repeated name keeps one entry.
  for (const std::wstring& name : MCSplitString(MCUtf8ToWide(names), L",")) {
    info.metadata.formatNames[name] = name;
  }
}

MCMediaProbe::MCMediaProbe() : mediaInfo(&MCMediaInfoLib::Instance()) {}

MCMediaProbe::~MCMediaProbe() = default;

MCMediaInfo* MCMediaProbe::Probe(const char* utf8Path) {
  // The demuxer is replaced before the path is checked, so a null path still drops the previous
  // probe's demuxer; the new one gets the address of this probe's keepRunning.
  demuxer = std::make_unique<MCDeMuxerBase>();
  demuxer->keepRunning = &keepRunning;
  if (!utf8Path) return nullptr;
  path = MCUtf8ToWide(utf8Path);
  if (demuxer->InitDeMuxer(utf8Path, nullptr) < 0) return nullptr;
  return CollectInfo();
}

MCMediaInfo* MCMediaProbe::CollectInfo() {
  AVFormatContext* context = demuxer->formatContext;
  if (!context) return nullptr;
  auto info = std::make_unique<MCMediaInfo>();
  info->path = path;
  info->fileSize = static_cast<std::uint64_t>(GetFileSizeW(path));
  // The container duration is in AV_TIME_BASE units (microseconds); an unknown one is negative
  // here and is asked of MediaInfoLib further down.
  info->duration = static_cast<double>(context->duration) / 1000000.0;

  if (const AVInputFormat* format = context->iformat; format && format->name) {
    std::string lower = format->name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    info->formatName = MCUtf8ToWide(lower);
    info->formatNameList = MCSplitString(info->formatName, L",");
    ParseFormatNames(*info, format->name);
  }
  // Container tags come first, then each audio stream's with overwrite, so for a key found in both
  // the last audio stream's value wins; video and subtitle tags are not merged.
  CopyMetadataTags(info->metadata, context->metadata, true);

  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    const int index = static_cast<int>(i);
    switch (stream->codecpar->codec_type) {
      case AVMEDIA_TYPE_AUDIO: {
        info->hasAudio = true;
        MCAudioInfo audio = AudioInfo(stream, index);
        CopyMetadataTags(info->metadata, stream->metadata, true);
        if (index == demuxer->bestAudioIndex) info->audio = audio;
        info->audioStreams.push_back(std::move(audio));
        break;
      }
      case AVMEDIA_TYPE_VIDEO: {
        info->hasVideo = true;
        MCVideoInfo video = VideoInfo(context, stream, index);
        if (index == demuxer->bestVideoIndex) info->video = video;
        info->videoStreams.push_back(std::move(video));
        break;
      }
      case AVMEDIA_TYPE_SUBTITLE:
        info->hasSubtitle = true;
        info->subtitleStreams.push_back(MCSubtitleInfo{CodecName(stream->codecpar->codec_id),
                                                       stream->codecpar->codec_id, index,
                                                       StreamTags(stream)});
        break;
      default:
        break;
    }
  }

  // A stream rate above the whole file's cannot be right. A container without a bit rate of
  // its own sets no bound: its streams' rates are all there is.
  const std::int64_t containerRate = context->bit_rate;
  auto aboveContainer = [&](std::int64_t bitsPerSecond) {
    return containerRate > 0 && bitsPerSecond > containerRate;
  };
  MCAudioInfo& audio = info->audio;
  // Example: with a container rate of 800000 bit/s, an audio rate of 1000 kbit/s gives 1000000,
  // above the bound, so MediaInfoLib is asked; its answer is taken only when positive.
  if (audio.bitRateKbps <= 0 || aboveContainer(static_cast<std::int64_t>(audio.bitRateKbps * 1000))) {
    const double asked = mediaInfo->GetAudioBitRate(path);
    if (asked > 0) audio.bitRateKbps = asked;
  }
  if (audio.bitRateKbps < 0) audio.bitRateKbps = 0;
  MCVideoInfo& video = info->video;
  // Unlike the audio rate, the video rate takes MediaInfoLib's answer even when it is 0; the next
  // line then falls back to the container's rate in kbit/s.
  if (video.bitRateKbps < 1 || aboveContainer(video.bitRateKbps * 1000)) {
    video.bitRateKbps = mediaInfo->GetVideoBitRate(path);
  }
  if (video.bitRateKbps < 1) video.bitRateKbps = containerRate / 1000;
  // Both stream durations are overwritten with the file's, also for a kind the file lacks.
  if (info->duration <= 0) {
    info->duration = mediaInfo->GetDuration(path);
    audio.duration = video.duration = info->duration;
  }

  // A stream counts only with a non-zero sample rate and channel count, or width and height;
  // subtitles alone are enough. On null the unique_ptr frees the record, otherwise the caller owns
  // it and frees it with Delete.
  const bool usableAudio = info->hasAudio && audio.sampleRate != 0 && audio.channels != 0;
  const bool usableVideo = info->hasVideo && video.width != 0 && video.height != 0;
  if (!usableAudio && !usableVideo && !info->hasSubtitle) return nullptr;
  return info.release();
}
