/*
 * Encode passes the raw bytes to Base64Encode and returns empty for null or zero length;
 * EncodeToWide converts that ASCII result from UTF-8 to wide.
 */
#include "core/base64_ex.h"

#include <string_view>

#include "core/text_util.h"
#include "platform/win32/base64.h"

std::string CBase64Ex::Encode(const void* bytes, size_t length) {
  if (!bytes || length == 0) return std::string();
  return Base64Encode(std::string_view(static_cast<const char*>(bytes), length));
}

std::wstring CBase64Ex::EncodeToWide(const void* bytes, size_t length) {
  std::wstring out;
  Utf8ToWide(Encode(bytes, length), out);
  return out;
}
