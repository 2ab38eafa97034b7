// Base64 encoding (standard alphabet, '=' padding, no line breaks). Callers create the
// object on the stack around one encoding.
#pragma once

#include <cstddef>
#include <string>

class CBase64Ex {
 public:
  CBase64Ex() = default;
  virtual ~CBase64Ex() = default;

  std::string Encode(const void* bytes, size_t length);
  // The same text as a wide string.
  std::wstring EncodeToWide(const void* bytes, size_t length);
};
