/*
 * Checks MCMuxerBase, which writes an output file in this order: InitOutputFmt picks the format
 * from a name or extension, AddStream adds each stream, WriteHead opens the output and writes the
 * header, WritePacket writes each packet, and WriteTrailer finishes the file. WriteFewFrames
 * drives that whole order with an MCEnCoderBase, and CountPackets reads the result back through
 * MCDeMuxerBase. Tests cover the default codecs per container, the changes AddStream makes to
 * stream parameters, the size limit on packets, and the error record every failure fills (code,
 * function name and message). Two tests write through a descriptor wrapped by MCDescriptorOutput
 * instead of a path.
 */
#include "media/muxer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "media/channel_fields.h"
#include "media/descriptor_output.h"
#include "tests/media/encode_fixtures.h"

namespace {

using Params = qxtest::CodecParams;

TEST(MCMuxerBaseTest, DefaultCodecsByContainer) {
  struct Case {
    const char* output;
    AVCodecID video, audio, text, bitmap;
  };
  const Case cases[] = {
      {"a.avi", AV_CODEC_ID_H264, AV_CODEC_ID_MP3, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
      {"a.webm", AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS, AV_CODEC_ID_WEBVTT, AV_CODEC_ID_NONE},
      {"a.mkv", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_ASS, AV_CODEC_ID_DVD_SUBTITLE},
      {"a.mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_DVD_SUBTITLE},
      {"a.mov", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_NONE},
      // 3GP's own AMR-NB cannot be encoded here: AAC instead.
      {"a.3gp", AV_CODEC_ID_H263, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_NONE},
      {"a.3gpp", AV_CODEC_ID_H263, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_NONE},
      {"a.3GPP", AV_CODEC_ID_H263, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_NONE},
      {"a.flv", AV_CODEC_ID_H264, AV_CODEC_ID_MP3, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
      {"a.ts", AV_CODEC_ID_H264, AV_CODEC_ID_MP2, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
      {"a.wmv", AV_CODEC_ID_MPEG4, AV_CODEC_ID_WMAV2, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
      {"a.mp3", AV_CODEC_ID_PNG, AV_CODEC_ID_MP3, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
      {"a.gif", AV_CODEC_ID_GIF, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
  };
  // A fresh muxer per container keeps each case apart.
  for (const Case& c : cases) {
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(c.output, nullptr), 0) << c.output;
    int video = -1, audio = -1, text = -1, bitmap = -1;
    // The four outputs are the default video, audio, text-subtitle and bitmap-subtitle codecs,
    // where AV_CODEC_ID_NONE means the container has no default.
    muxer.GetDefaultCodecs(video, audio, text, bitmap);
    EXPECT_EQ(video, c.video) << c.output << " " << avcodec_get_name(AVCodecID(video));
    EXPECT_EQ(audio, c.audio) << c.output << " " << avcodec_get_name(AVCodecID(audio));
    EXPECT_EQ(text, c.text) << c.output;
    EXPECT_EQ(bitmap, c.bitmap) << c.output;
  }
  MCMuxerBase empty;
  int video = -1, audio = -1, text = -1, bitmap = -1;
  empty.GetDefaultCodecs(video, audio, text, bitmap);
  // With no format chosen, the four values, each -1 before the call, must come back summing to 0,
  // as they do when all four are AV_CODEC_ID_NONE (0).
  EXPECT_EQ(video + audio + text + bitmap, 0);
}

TEST(MCMuxerBaseTest, ThreeGppNamesThe3gpMuxerAndANamedFormatWins) {
  MCMuxerBase guessed;
  // The .3gpp extension is mapped to FFmpeg's 3gp muxer.
  ASSERT_EQ(guessed.InitOutputFmt("clip.3gpp", nullptr), 0);
  EXPECT_STREQ(guessed.formatContext->oformat->name, "3gp");
  EXPECT_EQ(guessed.outputPath, "clip.3gpp");
  MCMuxerBase named;
  // An explicit format name wins over the extension.
  ASSERT_EQ(named.InitOutputFmt("clip.3gpp", "mp4"), 0);
  EXPECT_STREQ(named.formatContext->oformat->name, "mp4");
}

// AddStream changes parameters in place to what the container accepts. For example, FLV turns
// 48000 Hz 6-channel audio into 44100 Hz stereo but keeps 22050 Hz; AMV wants 22050 Hz mono; MXF
// video at 1/25 becomes 1/30; GIF at 1/120 becomes 1/100 and 1001/30000 becomes 1/29. In MP3 and
// WMA, a video stream becomes an attached picture.
TEST(MCMuxerBaseTest, AddStreamHandsBackWhatTheContainerInsistsOn) {
  struct Case {
    const char* output;
    AVMediaType type;
    // Audio: rate and channels; video: time base.
    int rate, channels;
    AVRational timeBase;
    int wantRate, wantChannels;
    AVRational wantTimeBase;
    bool attachedPicture;
  };
  const Case cases[] = {
      {"a.flv", AVMEDIA_TYPE_AUDIO, 48000, 6, {1, 48000}, 44100, 2, {1, 48000}, false},
      {"a.flv", AVMEDIA_TYPE_AUDIO, 22050, 2, {1, 22050}, 22050, 2, {1, 22050}, false},
      {"a.mxf", AVMEDIA_TYPE_AUDIO, 44100, 2, {1, 44100}, 48000, 2, {1, 44100}, false},
      {"a.wtv", AVMEDIA_TYPE_AUDIO, 22050, 2, {1, 22050}, 44100, 2, {1, 22050}, false},
      {"a.amv", AVMEDIA_TYPE_AUDIO, 44100, 2, {1, 44100}, 22050, 1, {1, 44100}, false},
      {"a.mxf", AVMEDIA_TYPE_VIDEO, 0, 0, {1, 25}, 0, 0, {1, 30}, false},
      {"a.mxf", AVMEDIA_TYPE_VIDEO, 0, 0, {1, 50}, 0, 0, {1, 60}, false},
      {"a.gif", AVMEDIA_TYPE_VIDEO, 0, 0, {1, 120}, 0, 0, {1, 100}, false},
      {"a.gif", AVMEDIA_TYPE_VIDEO, 0, 0, {1001, 30000}, 0, 0, {1, 29}, false},
      {"a.gif", AVMEDIA_TYPE_VIDEO, 0, 0, {2, 1}, 0, 0, {2, 1}, false},  // under 1 fps: kept
      {"a.mp3", AVMEDIA_TYPE_VIDEO, 0, 0, {1, 25}, 0, 0, {1, 25}, true},
      {"a.wma", AVMEDIA_TYPE_VIDEO, 0, 0, {1, 25}, 0, 0, {1, 25}, true},
      {"a.wmv", AVMEDIA_TYPE_VIDEO, 0, 0, {1, 25}, 0, 0, {1, 25}, false},
      {"a.mp4", AVMEDIA_TYPE_VIDEO, 0, 0, {1, 25}, 0, 0, {1, 25}, false},
  };
  for (const Case& c : cases) {
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(c.output, nullptr), 0);
    Params par = c.type == AVMEDIA_TYPE_AUDIO
                     ? qxtest::AudioParams(AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, c.rate, c.channels)
                     : qxtest::VideoParams(AV_CODEC_ID_MJPEG, 64, 48);
    // A nonzero tag is set so the last check can show that AddStream clears it.
    par.p->codec_tag = MKTAG('a', 'b', 'c', 'd');
    AVRational timeBase = c.timeBase;
    // The time base goes in by pointer because AddStream may replace it.
    const int index = muxer.AddStream(par.p, &timeBase);
    ASSERT_EQ(index, 0) << c.output;
    if (c.type == AVMEDIA_TYPE_AUDIO) {
      EXPECT_EQ(par.p->sample_rate, c.wantRate) << c.output;
      EXPECT_EQ(ChannelCount(par.p), c.wantChannels) << c.output;
      // The channel count must agree through both ChannelCount and the layout field.
      EXPECT_EQ(par.p->ch_layout.nb_channels, c.wantChannels) << c.output;
    }
    EXPECT_EQ(av_cmp_q(timeBase, c.wantTimeBase), 0)
        << c.output << " " << timeBase.num << "/" << timeBase.den;
    const AVStream* stream = muxer.formatContext->streams[index];
    EXPECT_EQ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0, c.attachedPicture) << c.output;
    EXPECT_EQ(par.p->codec_tag, 0u) << c.output;  // the muxer chooses the tag
  }
}

// Writes a few frames of a small picture stream through the muxer.
int WriteFewFrames(MCMuxerBase& muxer, AVCodecID codec, int frames) {
  const Params par = qxtest::VideoParams(codec, 64, 48);
  AVRational timeBase{1, 25};
  const int index = muxer.AddStream(par.p, &timeBase);
  if (index < 0) return index;
  MCEnCoderBase encoder;
  AVDictionary* options = nullptr;
  // Formats with this flag keep codec headers in the container header, so the encoder is asked to
  // emit them globally.
  if (muxer.formatContext->oformat->flags & AVFMT_GLOBALHEADER) {
    av_dict_set(&options, "flags", "+global_header", 0);
  }
  int ret = encoder.InitEnCoder(par.p, timeBase, &options, nullptr);
  av_dict_free(&options);
  if (ret < 0) return ret;
  // This runs between opening the encoder and WriteHead.
  CopyStreamSideData(muxer.formatContext->streams[index], encoder.codecContext);
  if ((ret = muxer.WriteHead(nullptr)) < 0) return ret;
  qxtest::Frame frame;
  qxtest::Packet packet;
  // The loop runs frames + 1 times. With frames = 3, passes 0 to 2 send pictures and pass 3 sends
  // null to flush the encoder.
  for (int n = 0; n <= frames; ++n) {
    if (n < frames) {
      qxtest::DrawPicture(encoder.codecContext, n, frame.f);
      encoder.SendFrame(frame.f, nullptr);
    } else {
      encoder.SendFrame(nullptr, nullptr);
    }
    // Each pass drains every packet the encoder has ready; a nonzero return ends the inner loop.
    while (encoder.EnCodeFrame(packet.p) == 0) {
      packet.p->stream_index = index;
      // Packets are rescaled from the encoder's time base to the stream's, which may differ once
      // the header is written.
      av_packet_rescale_ts(packet.p, encoder.codecContext->time_base,
                           muxer.formatContext->streams[index]->time_base);
      if ((ret = muxer.WritePacket(packet.p)) < 0) return ret;
    }
  }
  return muxer.WriteTrailer();
}

// Returns -1 if the file cannot be opened; otherwise counts packets until GetStreamPacket stops
// returning 0.
int CountPackets(const std::filesystem::path& file) {
  MCDeMuxerBase reader;
  if (reader.InitDeMuxer(file.c_str(), nullptr) != 0) return -1;
  qxtest::Packet packet;
  int count = 0;
  while (reader.GetStreamPacket(packet.p) == 0) ++count;
  return count;
}

TEST(MCMuxerBaseTest, APacketOverOneGibibyteIsRefusedUnread) {
  qxtest::TempDir dir;
  MCMuxerBase muxer;
  ASSERT_EQ(muxer.InitOutputFmt((dir / "big.mkv").c_str(), nullptr), 0);
  const Params par = qxtest::VideoParams(AV_CODEC_ID_MJPEG, 64, 48);
  AVRational timeBase{1, 25};
  ASSERT_EQ(muxer.AddStream(par.p, &timeBase), 0);
  ASSERT_EQ(muxer.WriteHead(nullptr), 0);
  // The size claims more than there is: refusing must not read (or copy) a byte of it.
  std::uint8_t few[16] = {};
  qxtest::Packet packet;
  packet.p->data = few;
  // 1073741825 is 2^30 + 1, one byte over a gibibyte, while only 16 bytes really exist.
  packet.p->size = 1073741825;
  // -28 is AVERROR(ENOSPC) on Linux.
  EXPECT_EQ(muxer.WritePacket(packet.p), -28);
  EXPECT_EQ(muxer.error.code, -28);
  EXPECT_EQ(muxer.error.function, "MCMuxerBase::WritePacket");
  EXPECT_EQ(muxer.error.message, "硬件(磁盘)存储空间不足");
  // This detaches the packet from the stack buffer before its wrapper is destroyed.
  packet.p->data = nullptr;
  packet.p->size = 0;
}

TEST(MCMuxerBaseTest, FailuresCarryTheirRecord) {
  qxtest::TempDir dir;
  qxtest::QuietFfmpegLog quiet;
  struct Case {
    const char* name;
    std::function<int(MCMuxerBase&)> run;
    const char* function;
    // A code of 0 in a case means only that the result must be negative.
    int code;  // 0: any negative code
  };
  // The folder is never created, so WriteHead's open fails with ENOENT.
  const std::string missingFolder = (dir / "no-such-folder" / "out.mp4").string();
  // A WAV output cannot hold MPEG-4 video, so writing the header fails.
  const std::string wav = (dir / "video.wav").string();
  const Case cases[] = {
      {"unknown extension",
       [](MCMuxerBase& m) { return m.InitOutputFmt("out.unknownext", nullptr); },
       "MCMuxerBase::InitOutputFmt", AVERROR(EINVAL)},
      {"unknown format", [](MCMuxerBase& m) { return m.InitOutputFmt("out.mp4", "nosuchformat"); },
       "MCMuxerBase::InitOutputFmt", 0},
      {"no path", [](MCMuxerBase& m) { return m.InitOutputFmt(nullptr, nullptr); },
       "MCMuxerBase::InitOutputFmt", AVERROR(EINVAL)},
      {"folder that does not exist",
       [&](MCMuxerBase& m) {
         const int ret = m.InitOutputFmt(missingFolder.c_str(), nullptr);
         return ret < 0 ? ret : WriteFewFrames(m, AV_CODEC_ID_MPEG4, 3);
       },
       "MCMuxerBase::WriteHead", AVERROR(ENOENT)},
      {"codec the container cannot hold",
       [&](MCMuxerBase& m) {
         const int ret = m.InitOutputFmt(wav.c_str(), nullptr);
         return ret < 0 ? ret : WriteFewFrames(m, AV_CODEC_ID_MPEG4, 3);
       },
       "MCMuxerBase::WriteHead", 0},
      {"trailer without header",
       [](MCMuxerBase& m) {
         // The result is ignored; the case is about calling WriteTrailer before any WriteHead.
         m.InitOutputFmt("out.mp4", nullptr);
         return m.WriteTrailer();
       },
       "MCMuxerBase::WriteTrailer", AVERROR(EINVAL)},
      {"stream without container",
       [](MCMuxerBase& m) {
         // Without InitOutputFmt there is no container to add a stream to.
         Params par;
         AVRational tb{1, 25};
         return m.AddStream(par.p, &tb);
       },
       "MCMuxerBase::AddStream", AVERROR(EINVAL)},
      {"header without container", [](MCMuxerBase& m) { return m.WriteHead(nullptr); },
       "MCMuxerBase::WriteHead", AVERROR(EINVAL)},
  };
  for (const Case& c : cases) {
    MCMuxerBase muxer;
    const int ret = c.run(muxer);
    if (c.code) {
      EXPECT_EQ(ret, c.code) << c.name;
    } else {
      EXPECT_LT(ret, 0) << c.name;
    }
    // The recorded code equals what the call returned, whichever step failed.
    EXPECT_EQ(muxer.error.code, ret) << c.name;
    EXPECT_EQ(muxer.error.function, c.function) << c.name;
    EXPECT_TRUE(muxer.error.IsSet()) << c.name;
  }
  // A failed open must not leave the missing folder behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

TEST(MCMuxerBaseTest, StreamsCannotJoinAWrittenHeader) {
  qxtest::TempDir dir;
  MCMuxerBase muxer;
  ASSERT_EQ(muxer.InitOutputFmt((dir / "a.mp4").c_str(), nullptr), 0);
  // WriteFewFrames ends with the trailer, so the header and the whole file are finished.
  ASSERT_EQ(WriteFewFrames(muxer, AV_CODEC_ID_MPEG4, 3), 0);
  const Params par = qxtest::VideoParams(AV_CODEC_ID_MJPEG, 64, 48);
  AVRational tb{1, 25};
  // After the header is written, a new stream is refused and recorded.
  EXPECT_EQ(muxer.AddStream(par.p, &tb), AVERROR(EINVAL));
  EXPECT_EQ(muxer.error.function, "MCMuxerBase::AddStream");
  // The refused stream changed nothing: the file still holds its 3 packets.
  EXPECT_EQ(CountPackets(dir / "a.mp4"), 3);
}

// An output written through a descriptor the caller opened: the path only names the format
// and is never opened, even when it could not be.
TEST(MCMuxerBaseTest, WritesThroughTheCallersDescriptor) {
  qxtest::TempDir dir;
  const auto file = dir / "through-descriptor.mp4";
  // O_EXCL makes sure the file is new, so everything in it was written through the descriptor.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  {
    MCDescriptorOutput output(fd);
    ASSERT_NE(output.io(), nullptr);
    MCMuxerBase muxer;
    // The path sits under a folder that does not exist; it only picks the format.
    ASSERT_EQ(muxer.InitOutputFmt((dir / "no-such-folder" / "x.mp4").c_str(), nullptr), 0);
    // The custom I/O must be set before WriteHead, which then writes through it instead of opening
    // the path.
    ASSERT_EQ(muxer.SetOutputIo(output.io()), 0);
    ASSERT_EQ(WriteFewFrames(muxer, AV_CODEC_ID_MPEG4, 5), 0) << muxer.error.message;
  }
  // close succeeding shows the descriptor was still open, so the wrapper leaves closing it to the
  // caller.
  EXPECT_EQ(::close(fd), 0);
  EXPECT_EQ(CountPackets(file), 5);  // MP4 goes back to its header: the descriptor seeks too
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

TEST(MCMuxerBaseTest, AFullDiskBehindTheDescriptorIsAFailure) {
  // On Linux, every write to /dev/full fails with ENOSPC.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  qxtest::QuietFfmpegLog quiet;
  int ret = 0;
  int recorded = 0;
  {
    MCDescriptorOutput output(fd);
    MCMuxerBase muxer;  // goes before the output it writes into
    ASSERT_EQ(muxer.InitOutputFmt("full.mkv", nullptr), 0);
    ASSERT_EQ(muxer.SetOutputIo(output.io()), 0);
    // Some write on the way must fail, and that code must come back as the result.
    ret = WriteFewFrames(muxer, AV_CODEC_ID_MPEG4, 30);
    // The error is read inside the scope, while the muxer still exists.
    recorded = muxer.error.code;
  }
  ::close(fd);
  EXPECT_EQ(ret, AVERROR(ENOSPC));
  EXPECT_EQ(recorded, AVERROR(ENOSPC));
}

}  // namespace
