/*
 * Corrects the durations of an already opened input, chosen by format short name through
 * FmtBugfixers. Each fixer needs avformat_open_input to have filled iformat and url. It works out
 * a duration in microseconds from the file itself, and SetDurations writes that duration to the
 * container and rescales it into each stream's time base. The Flash fixer asks MediaInfoLib for
 * the length. The AAC fixer reads the file and counts ADTS frames.
 */
#include "media/format_fixers.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "media/ffmpeg.h"
#include "media/media_util.h"
#include "media/mediainfo_query.h"

namespace {

bool HasOpenInput(const AVFormatContext* context) {
  return context && context->iformat && context->url && *context->url;
}

// Rescaling example: 5,000,000 us into a stream time base of 1/44100 gives 220500. With audioOnly,
// every stream that is not audio keeps its own value.
void SetDurations(AVFormatContext* context, std::int64_t durationUs, bool audioOnly) {
  context->duration = durationUs;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    if (audioOnly && stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    stream->duration = av_rescale_q(durationUs, AV_TIME_BASE_Q, stream->time_base);
  }
}

// This is the ADTS header test. The mask 0xF6 keeps the last four sync bits and the two layer bits
// of the second byte, which must read 1111 and 00. The ID and protection bits are left free.
bool IsAdtsSync(unsigned char first, unsigned char second) {
  return first == 0xFF && (second & 0xF6) == 0xF0;
}

// ADTS sampling-frequency table; indexes 13 and 14 are reserved (0), 15 is past the table.
constexpr int kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                              16000, 12000, 11025, 8000,  7350,  0,     0};
// The table has 15 entries, so indexes 0 to 14 pass the check; 13 and 14 then yield rate 0, which
// Fix refuses.
constexpr int kAdtsRateCount = sizeof kAdtsRates / sizeof kAdtsRates[0];
constexpr long kAdtsHeaderSize = 7;

// The file offset of the first sync word, or -1.
long FindFirstSync(std::FILE* file) {
  // The last byte of each block is carried into the next one, so a sync word split across two
  // reads is still found. For example, after a first read of 1024 bytes, blockStart becomes 1023
  // and the next read lands at block[1].
  std::vector<unsigned char> block(1025);
  long blockStart = 0;  // file offset of block[0]
  std::size_t carried = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data() + carried, 1, 1024, file);
    if (got == 0) return -1;
    const std::size_t size = carried + got;
    for (std::size_t i = 0; i + 1 < size; ++i) {
      if (IsAdtsSync(block[i], block[i + 1])) return blockStart + static_cast<long>(i);
    }
    block[0] = block[size - 1];
    blockStart += static_cast<long>(size - 1);
    carried = 1;
  }
}

}  // namespace

bool MCswfFmtBugfixer::Fix(AVFormatContext* context) {
  if (!HasOpenInput(context)) return false;
  const double seconds = std::trunc(MediaInfoGetDuration(MCUtf8ToWide(context->url)));
  // Without an answer from MediaInfoLib FFmpeg's own durations stay.
  if (!(seconds > 0)) return false;
  SetDurations(context, static_cast<std::int64_t>(seconds) * AV_TIME_BASE, false);
  return true;
}

MCaacFmtBugfixer::AdtsScan MCaacFmtBugfixer::ScanAdts(const std::string& path) {
  AdtsScan scan;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return scan;
  scan.opened = true;
  long offset = FindFirstSync(file);
  while (offset >= 0 && std::fseek(file, offset, SEEK_SET) == 0) {
    unsigned char h[kAdtsHeaderSize];
    if (std::fread(h, 1, sizeof h, file) < sizeof h) break;
    if (!IsAdtsSync(h[0], h[1])) break;
    const int rateIndex = (h[2] >> 2) & 0x0F;
    // The frame length is 13 bits taken from bytes 3 to 5. For example, 0x01, 0x02, 0x40 give 2048
    // + 16 + 2 = 2066.
    const long frameLength = ((h[3] & 0x03) << 11) | (h[4] << 3) | (h[5] >> 5);
    // A length shorter than the header would never move on; index 15 is no sampling rate.
    if (frameLength < kAdtsHeaderSize || rateIndex >= kAdtsRateCount) break;
    // Only the last frame's rate is kept, so a stream that changes rate is timed at its final
    // rate.
    scan.lastSampleRate = kAdtsRates[rateIndex];
    ++scan.frames;
    offset += frameLength;
  }
  std::fclose(file);
  return scan;
}

bool MCaacFmtBugfixer::Fix(AVFormatContext* context) {
  if (!HasOpenInput(context)) return false;
  const AdtsScan scan = ScanAdts(context->url);
  if (!scan.opened || scan.lastSampleRate == 0) return false;
  const std::int64_t rate = scan.lastSampleRate;
  // One frame lasts 1024 samples, rounded up to whole microseconds. At 44100 Hz that is 23220 us,
  // so 1000 frames give 23,220,000 us.
  const std::int64_t frameUs = (1024LL * 1000000LL + rate - 1) / rate;
  const std::int64_t duration = scan.frames * frameUs;
  // A product that wrapped to a negative value is refused, and FFmpeg's durations stay.
  if (duration < 0) return false;
  SetDurations(context, duration, true);
  return true;
}

const std::map<std::string, FmtBugfixerFactory>& FmtBugfixers() {
  // Built once on the first call. Each factory call makes a new fixer.
  static const std::map<std::string, FmtBugfixerFactory> fixers = {
      {"swf", [] { return std::shared_ptr<IFmtBugfixer>(std::make_shared<MCswfFmtBugfixer>()); }},
      {"aac", [] { return std::shared_ptr<IFmtBugfixer>(std::make_shared<MCaacFmtBugfixer>()); }},
  };
  return fixers;
}
