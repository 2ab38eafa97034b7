// Runs a stretch of code on the calling thread under another locale for some categories, for
// libraries that read or write text through the C library's locale-dependent calls. Other
// threads and the process-wide locale are left alone. Header-only, so that the vendor library
// stand-ins in tools/ can use it without linking the core services.
#pragma once

#include <locale.h>

class ScopedThreadLocale {
 public:
  // categoryMask: LC_*_MASK bits; name: the locale those categories take ("C", "C.UTF-8").
  // The thread's other categories stay as they are. When the locale cannot be made, nothing
  // changes (active() is false).
  ScopedThreadLocale(int categoryMask, const char* name) {
    const locale_t current = uselocale(static_cast<locale_t>(0));
    const locale_t base = duplocale(current);
    if (!base) return;
    made_ = newlocale(categoryMask, name, base);
    if (!made_) {
      freelocale(base);  // newlocale leaves its base alone when it fails
      return;
    }
    previous_ = uselocale(made_);
  }
  ~ScopedThreadLocale() {
    if (!made_) return;
    uselocale(previous_);
    freelocale(made_);
  }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

  bool active() const { return made_ != static_cast<locale_t>(0); }

 private:
  locale_t made_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};

// FFmpeg reads and writes the numbers of filter descriptions and options with strtod and
// printf, which follow LC_NUMERIC; the program's window start-up takes the user's locale,
// where a decimal comma would break them. Graph building runs under this guard.
class ScopedCNumericLocale : public ScopedThreadLocale {
 public:
  ScopedCNumericLocale() : ScopedThreadLocale(LC_NUMERIC_MASK, "C") {}
};
