/*
 * Writes a start-up message to standard error as "caption: text" and returns IDOK.
 */
#include "online/system_box.h"

#include <cstdio>

#include "core/text_util.h"

int ShowSystemBox(LPCWSTR text, LPCWSTR caption, UINT type) {
  // Null text or caption prints as an empty string.
  std::fprintf(stderr, "%s: %s\n", WideToUtf8(caption ? caption : L"").c_str(), WideToUtf8(text ? text : L"").c_str());
  return IDOK;
}
