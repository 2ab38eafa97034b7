/*
 * Stores the translation and tip-box callbacks behind one mutex. Each call copies its hook under
 * the lock and runs the copy after releasing it, so a long-running hook does not block the setters
 * or other callers.
 */
#include "core/ui_hooks.h"

#include <mutex>

namespace {

std::mutex g_mutex;
TranslateHook g_translate;
TipBoxHook g_tipBox;

}  // namespace

void SetTranslateHook(TranslateHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_translate = std::move(hook);
}

SOUI::SStringW TranslateText(const SOUI::SStringW& text, const SOUI::SStringW& context) {
  TranslateHook hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = g_translate;
  }
  return hook ? hook(text, context) : text;
}

void SetTipBoxHook(TipBoxHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_tipBox = std::move(hook);
}

int ShowTipBox(const TipBoxRequest& request) {
  TipBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = g_tipBox;
  }
  return hook ? hook(request) : 0;
}
