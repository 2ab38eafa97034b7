// The audio-effect library's interface: a linker runs FFmpeg audio frames through a chain of
// effects (format conversion, tempo, volume, background mix) and hands out frames of the size
// the caller asks for, in the output format it was given.
//
// Use: make a linker, add effects (each made by __gnrEffect and filled through its argument
// set), set the formats, SetRunning(true); push frames, pull frames while GetBufferedSamples
// says enough are ready; SetRunning(false) ends the input, after which the last pull asks for
// the final frame, padded with silence.
//
// Frames pushed carry the input sample format, channel count and rate given to SetFormats,
// timestamps in 1/(input rate). Frames pulled carry the output format, rate and the standard
// layout of the output channel count, exactly the requested number of samples, and
// timestamps in 1/(output rate) that continue the input's timeline.
#pragma once

#include <cstdint>

struct AVFrame;

#define QAE_EXPORT __attribute__((visibility("default")))

namespace QAE {

// Effect types and their arguments. Keys not set keep the defaults in brackets.
enum AEEffectType : int {
  // Converts channels, sample format and rate: "chnl_out" int (channel count; 0 or less
  // keeps the input's) [0], "smplr_out" int (rate; 0 or less keeps) [-1], "fmt_out" int (an
  // AESmplFmt; -1 keeps) [-1]. More channels than wanted are mixed down, fewer spread out.
  AE_EFFECT_FORMAT = 0,
  // Mixes an audio file under the sound: "mix_file_name" text (UTF-8 path), "mix_start"
  // int64 (microseconds from the first sample the linker receives) [0], "mix_nmb" int64
  // (microseconds of background to mix; 0 or less mixes nothing) [unlimited],
  // "mix_repeat" bool (loop the file) [false], "mix_volume_dst" int (the file's volume in
  // percent) [100], "mix_volume_src" int (the sound's volume in percent) [100].
  AE_EFFECT_MIX = 2,
  // Changes the tempo without changing the pitch: "sox_ratio" float (2 plays twice as
  // fast; must be above 0) [1].
  AE_EFFECT_TEMPO = 5,
  // Scales the samples: "volume_ratio" float [1].
  AE_EFFECT_VOLUME = 6,
};

// Sample formats as the library numbers them.
enum AESmplFmt : int {
  AE_SMPL_FMT_NONE = -1,
  AE_SMPL_FMT_U8 = 0,
  AE_SMPL_FMT_S16,
  AE_SMPL_FMT_S32,
  AE_SMPL_FMT_FLT,
  AE_SMPL_FMT_DBL,
  AE_SMPL_FMT_S64,
  AE_SMPL_FMT_U8P,
  AE_SMPL_FMT_S16P,
  AE_SMPL_FMT_S32P,
  AE_SMPL_FMT_FLTP,
  AE_SMPL_FMT_DBLP,
  AE_SMPL_FMT_S64P,
};

// A set of named arguments. Setting a key again replaces its value and kind.
class IAEArg {
 public:
  // Replaces the contents with a copy of `other` (null empties the set).
  virtual void CopyFrom(const IAEArg* other) = 0;
  virtual void SetString(const char* key, const char* value) = 0;
  virtual void SetBool(const char* key, bool value) = 0;
  virtual void SetFloat(const char* key, float value) = 0;
  virtual void SetInt64(const char* key, std::int64_t value) = 0;
  virtual void SetInt(const char* key, int value) = 0;

 protected:
  ~IAEArg() = default;  // released through __releaseArg
};

// One effect; its arguments are read when the linker starts.
class IAEEffect {
 public:
  virtual ~IAEEffect() = default;
  // The effect's own argument set, owned by the effect.
  virtual IAEArg* GetArg() = 0;
};

// The linker's frame side.
class IAEFrameLink {
 public:
  // Takes the frame's samples (the caller keeps and frees its frame). port is always 0.
  // 0, or a negative FFmpeg code: AVERROR(EINVAL) for a frame whose format, channel count or
  // rate is not the input's, or when the linker is not running.
  virtual int PushFrame(int port, AVFrame* frame) = 0;
  // A new frame of exactly `samples` samples that the caller frees, or null when fewer are
  // ready. With `final`, whatever is left is handed out, padded with silence; null when
  // nothing is left.
  virtual AVFrame* PullFrame(int samples, bool final) = 0;

 protected:
  ~IAEFrameLink() = default;
};

// The linker's control side.
class IAEEffectLink {
 public:
  // Appends an effect to the chain; the linker owns it from now on. port is always 0.
  virtual int AddEffect(int port, IAEEffect* effect) = 0;
  // The formats of the frames pushed and of the frames pulled. port is always 0.
  virtual int SetFormats(int port, AESmplFmt inFormat, int inChannels, int inRate,
                         AESmplFmt outFormat, int outChannels, int outRate) = 0;
  // Samples ready to be pulled.
  virtual int GetBufferedSamples() = 0;
  // true builds the chain and starts accepting frames (0, or a negative FFmpeg code when
  // the chain cannot be built: bad formats or arguments, a mix file that cannot be read);
  // false ends the input, so that the chain hands out what it still holds.
  virtual int SetRunning(bool running) = 0;

 protected:
  ~IAEEffectLink() = default;
};

class IAELinkerFfmpeg : public IAEFrameLink, public IAEEffectLink {
 protected:
  ~IAELinkerFfmpeg() = default;  // released through __releaseLinker
};

QAE_EXPORT IAELinkerFfmpeg* __gnrLinkerFfmpeg();
// Destroys the linker (and its effects) and clears the pointer; null is ignored.
QAE_EXPORT void __releaseLinker(IAELinkerFfmpeg** linker);
QAE_EXPORT IAEArg* __gnrArg();
QAE_EXPORT void __releaseArg(IAEArg** arg);
// A new effect of the type, or null when the library has no such effect.
QAE_EXPORT IAEEffect* __gnrEffect(AEEffectType type);
// The library's number of an FFmpeg sample format; AE_SMPL_FMT_NONE for one it lacks.
QAE_EXPORT AESmplFmt __FffmtToAefmt(int ffmpegFormat);

}  // namespace QAE
