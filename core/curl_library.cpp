/*
 * Opens the libcurl shared library at most once per process, resolves the nine functions the
 * client calls into a table and runs the global init, keeping the outcome for every later caller.
 */
#include "core/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

struct LoadedCurl {
  CurlLibrary table{};
  bool ok = false;
  std::string why;
};

template <typename Function>
bool Find(void* library, const char* name, Function& out, std::string& why) {
  // Clears any stale error first, so the text read after a null lookup belongs to this dlsym.
  dlerror();
  out = reinterpret_cast<Function>(dlsym(library, name));
  if (out) return true;
  const char* reason = dlerror();
  why = reason ? reason : std::string(name) + ": not found";  // dlerror() names the symbol
  return false;
}

void Load(LoadedCurl& loaded) {
  // Local: libcurl's symbols stay out of the lookups of libraries opened later.
  void* library = dlopen(kCurlLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = dlerror();
    loaded.why = reason ? reason : "cannot be opened";
    return;
  }
  CurlLibrary& t = loaded.table;
  // The && chain stops at the first missing function, whose reason is left in why.
  const bool found = Find(library, "curl_global_init", t.global_init, loaded.why) &&
                     Find(library, "curl_easy_init", t.easy_init, loaded.why) &&
                     Find(library, "curl_easy_setopt", t.easy_setopt, loaded.why) &&
                     Find(library, "curl_easy_perform", t.easy_perform, loaded.why) &&
                     Find(library, "curl_easy_getinfo", t.easy_getinfo, loaded.why) &&
                     Find(library, "curl_easy_cleanup", t.easy_cleanup, loaded.why) &&
                     Find(library, "curl_easy_strerror", t.easy_strerror, loaded.why) &&
                     Find(library, "curl_slist_append", t.slist_append, loaded.why) &&
                     Find(library, "curl_slist_free_all", t.slist_free_all, loaded.why);
  if (!found) {
    // A library missing a function is closed; ok stays false, so its table is never handed out.
    dlclose(library);
    return;
  }
  const CURLcode code = t.global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    loaded.why = std::string("curl_global_init: ") + t.easy_strerror(code);
    return;  // the library stays: a failed global init may have left state behind
  }
  loaded.ok = true;  // the library stays open for the process's life
}

}  // namespace

const CurlLibrary* OpenCurlLibrary(std::string* why) {
  static std::once_flag once;
  static LoadedCurl loaded;
  // call_once makes concurrent first callers wait for one load; a failure is kept, so no later
  // call retries and each gets the same reason.
  std::call_once(once, [] { Load(loaded); });
  if (loaded.ok) return &loaded.table;
  if (why) *why = loaded.why;
  return nullptr;
}
