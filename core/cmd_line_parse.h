// Named command-line values written as one argument text: key="value" pairs in key order,
// separated by single blanks. Used for the updater's options.
#pragma once

#include <map>
#include <string>

#include "core/unite_base.h"

class CCmdLineParse : public CUniteBase {
 public:
  CCmdLineParse() = default;
  ~CCmdLineParse() override = default;

  // Stores the value under the key (replacing an earlier one). Enclosing double quotes of
  // the value are dropped when the text is built. A value that would still hold a double
  // quote, or that ends in a backslash (which would escape the closing quote), is refused:
  // it would let the value add arguments of its own. Returns false (with an error text) then.
  bool SetValue(const wchar_t* key, const wchar_t* value);
  // Replaces out with the built text; empty when there are no values.
  void BuildCommandLine(std::wstring& out) const;
  std::wstring BuildCommandLine() const;

 private:
  std::map<std::wstring, std::wstring> values_;
};
