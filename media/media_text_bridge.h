// The one place where the engine reaches the core services' text conversions.
#pragma once

#include <string>

namespace mediatext {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring OemToWide(const std::string& text);
std::string WideToOem(const std::wstring& text);
// UTF-8 with at least one byte of 0x80 or above (pure ASCII is not).
bool IsUtf8Text(const std::string& bytes);

}  // namespace mediatext
