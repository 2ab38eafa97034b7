// The library's entry points.
#include <new>

#include "tools/qvmAudioEffect/ae_effects.h"
#include "tools/qvmAudioEffect/ae_linker.h"

namespace QAE {

// nothrow yields null, not an exception, when allocation fails.
IAELinkerFfmpeg* __gnrLinkerFfmpeg() { return new (std::nothrow) qae::AELinker(); }

void __releaseLinker(IAELinkerFfmpeg** linker) {
  if (!linker || !*linker) return;
  // Deleted through the concrete type, because the interface's destructor is protected and not
  // virtual.
  delete static_cast<qae::AELinker*>(*linker);
  *linker = nullptr;
}

IAEArg* __gnrArg() { return new (std::nothrow) qae::AEArg(); }

void __releaseArg(IAEArg** arg) {
  if (!arg || !*arg) return;
  delete static_cast<qae::AEArg*>(*arg);
  *arg = nullptr;
}

// The caller takes ownership; an unknown type gives null.
IAEEffect* __gnrEffect(AEEffectType type) { return qae::MakeEffect(type).release(); }

AESmplFmt __FffmtToAefmt(int ffmpegFormat) {
  return static_cast<AESmplFmt>(qae::FfToAeFormat(ffmpegFormat));
}

}  // namespace QAE
