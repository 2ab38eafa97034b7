/*
 * Wraps an engine that lives in a shared library and opens that library on the first CreateView.
 * Open runs at most once, so a failure is reported once and every later view is null.
 * EnableHighDpi asked before the library is opened is remembered and passed on once the engine
 * exists.
 */
#include "platform/web/wke_library_engine.h"

#include <dlfcn.h>

namespace {

class CWkeLibraryEngine : public IWkeEngine {
 public:
  CWkeLibraryEngine(std::string folder, std::string fileName, std::function<void(const std::string&)> failed)
      : folder_(std::move(folder)), fileName_(std::move(fileName)), failed_(std::move(failed)) {}

  CWkeView* CreateView() override {
    if (!opened_) Open();
    return engine_ ? engine_->CreateView() : nullptr;
  }
  void EnableHighDpi() override {
    highDpi_ = true;
    if (engine_) engine_->EnableHighDpi();
  }

 private:
  void Open() {
    // Set before any step can fail, so a failed open is never retried.
    opened_ = true;
    if (folder_.empty()) {
      if (failed_) failed_(fileName_ + ": the program folder cannot be found");
      return;
    }
    const std::string path = folder_ + fileName_;
    // The library stays loaded for the rest of the process: the engine's code outlives it here.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = library ? reinterpret_cast<IWkeEngine* (*)()>(dlsym(library, kWkeEngineEntry)) : nullptr;
    if (!entry) {
      // The reason for the failed dlopen or dlsym; the path is the fallback when none is given.
      const char* error = dlerror();
      if (failed_) failed_(error ? error : path);
      return;
    }
    engine_.reset(entry());
    if (!engine_) {
      if (failed_) failed_(path + ": no engine");
      return;
    }
    // Passes on a high-DPI request made before the library was opened.
    if (highDpi_) engine_->EnableHighDpi();
  }

  std::string folder_;
  std::string fileName_;
  std::function<void(const std::string&)> failed_;
  std::unique_ptr<IWkeEngine> engine_;
  bool opened_ = false;
  bool highDpi_ = false;
};

}  // namespace

std::unique_ptr<IWkeEngine> CreateWkeLibraryEngine(std::string programFolder, std::string fileName,
                                                   std::function<void(const std::string& why)> failed) {
  return std::make_unique<CWkeLibraryEngine>(std::move(programFolder), std::move(fileName), std::move(failed));
}
