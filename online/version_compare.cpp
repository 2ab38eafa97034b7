/*
 * Compares dotted version texts by splitting at each dot and comparing parts in order, with a
 * missing part counted as "0". Within a part, the leading digits decide as a number, and any text
 * after them is compared as text.
 */
#include "online/version_compare.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<std::wstring> Parts(const std::wstring& version) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = version.find(L'.', start);
    // Each dot yields a part, so "3..1" has an empty middle part; an empty part compares equal to
    // "0".
    parts.push_back(version.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
    if (dot == std::wstring::npos) return parts;
    start = dot + 1;
  }
}

// <0, 0, >0 as a is before, equal to or after b.
int ComparePart(const std::wstring& a, const std::wstring& b) {
  auto digits = [](const std::wstring& s) {
    size_t n = 0;
    while (n < s.size() && s[n] >= L'0' && s[n] <= L'9') ++n;
    return n;
  };
  const size_t da = digits(a), db = digits(b);
  // The numbers without leading zeros: the longer is larger, equal lengths compare as text.
  std::wstring na = a.substr(0, da), nb = b.substr(0, db);
  na.erase(0, na.find_first_not_of(L'0') == std::wstring::npos ? na.size() : na.find_first_not_of(L'0'));
  nb.erase(0, nb.find_first_not_of(L'0') == std::wstring::npos ? nb.size() : nb.find_first_not_of(L'0'));
  // Example: "010" against "9": the leading zero goes, "10" has two digits against one, so it is
  // after "9".
  if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
  if (const int c = na.compare(nb); c != 0) return c;
  // Same number: the text after the digits decides, so "2" is before "2a", and "2a" before "2b".
  return a.substr(da).compare(b.substr(db));
}

}  // namespace

bool IsNewerVersion(const std::wstring& latest, const std::wstring& current) {
  if (latest.empty()) return false;
  const std::vector<std::wstring> l = Parts(latest), c = Parts(current);
  for (size_t i = 0; i < std::max(l.size(), c.size()); ++i) {
    const int order = ComparePart(i < l.size() ? l[i] : L"0", i < c.size() ? c[i] : L"0");
    // Example: "3.0.10" against "3.0.9": the first two parts tie, 10 is after 9, so the result is
    // true.
    if (order != 0) return order > 0;
  }
  return false;
}
