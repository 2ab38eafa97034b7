// The engine's text conversions are the core services' own; the OEM code page is the
// program-wide setting of the platform layer.
#include "media/media_text_bridge.h"

#include "core/text_util.h"
#include "platform/win32/codepage.h"

namespace mediatext {

std::wstring Utf8ToWide(const std::string& text) { return ::Utf8ToWide(text); }
std::string WideToUtf8(const std::wstring& text) { return ::WideToUtf8(text); }
std::wstring OemToWide(const std::string& text) { return DecodeCodePage(CP_OEMCP, text); }

std::string WideToOem(const std::wstring& text) {
  std::string out;
  return ::WideToOem(text, out) ? out : std::string();
}

bool IsUtf8Text(const std::string& bytes) { return ::IsUtf8Text(bytes); }

}  // namespace mediatext
