/*
 * Collects key/value pairs in a key-ordered map, refuses values whose quoting could break out of
 * the built text, and joins them as key="value" pairs.
 */
#include "core/cmd_line_parse.h"

namespace {

// The value without the double quotes at its start and its end.
std::wstring Unquoted(const std::wstring& value) {
  // Whole runs are removed, not one pair: two quotes, a, two quotes gives a, and a value of quotes
  // only gives empty.
  const size_t first = value.find_first_not_of(L'"');
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = value.find_last_not_of(L'"');
  return value.substr(first, last - first + 1);
}

}  // namespace

bool CCmdLineParse::SetValue(const wchar_t* key, const wchar_t* value) {
  if (!key) return false;
  const std::wstring v = value ? value : L"";
  const std::wstring inner = Unquoted(v);
  if (inner.find(L'"') != std::wstring::npos) {
    errorText_ = L"Error:参数值含有引号,CCmdLineParse::SetValue " + std::wstring(key);
    return false;
  }
  if (!inner.empty() && inner.back() == L'\\') {
    errorText_ = L"Error:参数值以反斜杠结尾,CCmdLineParse::SetValue " + std::wstring(key);
    return false;
  }
  values_[key] = v;
  return true;
}

void CCmdLineParse::BuildCommandLine(std::wstring& out) const {
  std::wstring text;
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (it != values_.begin()) text += L' ';
    // Example: a=1 and b holding "x y" in quotes build a="1" b="x y", the stored quotes dropped
    // and one pair added.
    text += it->first + L"=\"" + Unquoted(it->second) + L"\"";
  }
  out = text;
}

std::wstring CCmdLineParse::BuildCommandLine() const {
  std::wstring out;
  BuildCommandLine(out);
  return out;
}
