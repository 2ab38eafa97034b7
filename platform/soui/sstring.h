// The toolkit's string class: a wide (SStringW) and a narrow (SStringA) form with the
// familiar CString-like operations. Value semantics over std::basic_string; Format uses the
// Windows meaning of wide formats ("%s" takes a wide string).
#pragma once

#include <algorithm>
#include <compare>
#include <cstdarg>
#include <cwctype>
#include <string>
#include <string_view>

namespace SOUI {

// Wraps one std::basic_string and reports lengths and positions as int, with -1 meaning not found.
// Most members that take a pointer accept null, usually reading it as empty text.
template <typename T>
class TStringT {
 public:
  using Char = T;
  using Std = std::basic_string<T>;

  TStringT() = default;
  // A null pointer gives an empty string instead of undefined behaviour in the std::basic_string
  // constructor.
  TStringT(const T* s) : s_(s ? s : Std()) {}
  // Copies exactly len characters, embedded nulls included, so the caller must supply that many; a
  // null pointer or a len of zero or less gives an empty string.
  TStringT(const T* s, int len) : s_(s && len > 0 ? Std(s, static_cast<size_t>(len)) : Std()) {}
  // A repeat of zero or less gives an empty string; TStringT('-', 3) gives "---".
  TStringT(T ch, int repeat = 1) : s_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
  TStringT(const Std& s) : s_(s) {}
  TStringT(Std&& s) : s_(std::move(s)) {}
  TStringT(std::basic_string_view<T> s) : s_(s) {}

  // The size is narrowed to int, matching the int indexes used by every other member.
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  const T* c_str() const { return s_.c_str(); }
  // The pointer stays valid only until the string is next modified or destroyed, as with
  // std::basic_string::c_str.
  operator const T*() const { return s_.c_str(); }
  const Std& ToStd() const { return s_; }
  // Gives write access to the buffer; any change made through it is seen by every other member.
  Std& Std_() { return s_; }

  // Uses at(), so an index past the end throws std::out_of_range; a negative index casts to a huge
  // size_t and throws as well.
  T GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }
  T operator[](int i) const { return s_.at(static_cast<size_t>(i)); }
  void SetAt(int i, T ch) { s_.at(static_cast<size_t>(i)) = ch; }

  // substr clamps the count, so Left(10) on "abc" returns "abc".
  TStringT Left(int n) const { return n <= 0 ? TStringT() : TStringT(s_.substr(0, static_cast<size_t>(n))); }
  TStringT Right(int n) const {
    if (n <= 0) return TStringT();
    // k is clamped to the length: "hello".Right(3) gives "llo", and Right(10) gives "hello".
    const size_t k = std::min(static_cast<size_t>(n), s_.size());
    return TStringT(s_.substr(s_.size() - k));
  }
  // The full length as count always reaches the end, because substr clamps it.
  TStringT Mid(int first) const { return Mid(first, GetLength()); }
  // A negative first is treated as 0, and the count is clamped by substr: "abcdef".Mid(2, 3) gives
  // "cde", while Mid(9, 3) and Mid(2, 0) give empty strings.
  TStringT Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count <= 0 || static_cast<size_t>(first) >= s_.size()) return TStringT();
    return TStringT(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
  }

  // A negative start is searched from 0; a start past the end finds nothing and returns -1.
  int Find(T ch, int start = 0) const { return Pos(s_.find(ch, Clamp(start))); }
  int Find(const T* sub, int start = 0) const { return sub ? Pos(s_.find(sub, Clamp(start))) : -1; }
  int ReverseFind(T ch) const { return Pos(s_.rfind(ch)); }

  // Converts in place and returns *this so calls can chain, as in SStringW(x).MakeLower().
  TStringT& MakeLower() {
    for (auto& c : s_) c = Lower(c);
    return *this;
  }
  TStringT& MakeUpper() {
    for (auto& c : s_) c = Upper(c);
    return *this;
  }

  // Returns how many characters were replaced.
  int Replace(T from, T to) {
    int n = 0;
    for (auto& c : s_)
      if (c == from) c = to, ++n;
    return n;
  }
  int Replace(const T* from, const T* to) {
    if (!from || !*from) return 0;
    const Std f(from), t(to ? to : Std());
    int n = 0;
    // The search resumes after the inserted text, so a replacement is never rescanned: replacing
    // "a" with "aa" in "aa" gives "aaaa" and returns 2.
    for (size_t pos = 0; (pos = s_.find(f, pos)) != Std::npos; pos += t.size(), ++n) s_.replace(pos, f.size(), t);
    return n;
  }
  // The count comes from the size difference after erase-remove.
  int Remove(T ch) {
    const auto old = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(old - s_.size());
  }
  // The index is clamped to [0, length], and the new length is returned: "abc".Insert(10, "x")
  // gives "abcx" and returns 4.
  int Insert(int index, const T* text) {
    s_.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), text ? text : Std());
    return GetLength();
  }
  int Insert(int index, T ch) {
    s_.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), 1, ch);
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    // An out-of-range index or a non-positive count changes nothing; a count past the end erases
    // to the end.
    if (index >= 0 && index < GetLength() && count > 0) s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
  }

  TStringT& TrimLeft() {
    // Erases the leading run of IsSpace characters; an all-space string becomes empty.
    s_.erase(0, std::min(s_.size(), FirstNot(nullptr)));
    return *this;
  }
  TStringT& TrimRight() {
    while (!s_.empty() && IsSpace(s_.back())) s_.pop_back();
    return *this;
  }
  // Trimming the right first leaves fewer characters to shift when the left side is erased.
  TStringT& Trim() { return TrimRight().TrimLeft(); }
  TStringT& TrimLeft(T ch) {
    const auto p = s_.find_first_not_of(ch);
    // If every character equals ch, find_first_not_of returns npos and the whole string is erased.
    s_.erase(0, p == Std::npos ? s_.size() : p);
    return *this;
  }
  TStringT& TrimRight(T ch) {
    while (!s_.empty() && s_.back() == ch) s_.pop_back();
    return *this;
  }
  TStringT& Trim(T ch) { return TrimRight(ch).TrimLeft(ch); }

  int Compare(const T* other) const { return s_.compare(other ? other : Std()); }
  // Compares position by position after Lower, and a string that is a prefix of the other sorts
  // first: "abc" against "ABD" gives -1, and "AB" against "abc" gives -1.
  int CompareNoCase(const T* other) const {
    const Std o(other ? other : Std());
    const size_t n = std::min(s_.size(), o.size());
    for (size_t i = 0; i < n; ++i) {
      const T a = Lower(s_[i]), b = Lower(o[i]);
      if (a != b) return a < b ? -1 : 1;
    }
    return s_.size() == o.size() ? 0 : (s_.size() < o.size() ? -1 : 1);
  }
  bool StartsWith(const TStringT& p, bool ignoreCase = false) const {
    // The length test rejects a longer prefix before Left builds a copy.
    return p.GetLength() <= GetLength() && Left(p.GetLength()).Equals(p, ignoreCase);
  }
  bool EndsWith(const TStringT& p, bool ignoreCase = false) const {
    return p.GetLength() <= GetLength() && Right(p.GetLength()).Equals(p, ignoreCase);
  }

  TStringT& Append(const T* s) {
    if (s) s_ += s;
    return *this;
  }
  TStringT& Append(const T* s, int len) {
    if (s && len > 0) s_.append(s, static_cast<size_t>(len));
    return *this;
  }
  TStringT& operator+=(const TStringT& o) { s_ += o.s_; return *this; }
  TStringT& operator+=(const T* o) { return Append(o); }
  TStringT& operator+=(T ch) { s_ += ch; return *this; }

  // printf-style; wide formats follow the Windows meaning ("%s" takes const wchar_t*).
  bool Format(const T* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = FormatV(format, args);
    va_end(args);
    return ok;
  }
  // Formats into a temporary, so a failed format leaves this string unchanged.
  bool AppendFormat(const T* format, ...) {
    TStringT more;
    va_list args;
    va_start(args, format);
    const bool ok = more.FormatV(format, args);
    va_end(args);
    if (ok) s_ += more.s_;
    return ok;
  }
  // Defined only for char and wchar_t in sstring.cpp.
  bool FormatV(const T* format, va_list args);

  friend bool operator==(const TStringT& a, const TStringT& b) { return a.s_ == b.s_; }
  friend bool operator==(const TStringT& a, const T* b) { return a.s_ == (b ? b : Std()); }
  friend bool operator<(const TStringT& a, const TStringT& b) { return a.s_ < b.s_; }
  // Compares the texts; without it, pairs and tuples of strings would compare the pointers
  // that the implicit conversion yields.
  friend std::strong_ordering operator<=>(const TStringT& a, const TStringT& b) { return a.s_ <=> b.s_; }
  // The left operand is taken by value, so the copy is appended to and returned.
  friend TStringT operator+(TStringT a, const TStringT& b) { return a += b; }
  friend TStringT operator+(TStringT a, const T* b) { return a += b; }
  friend TStringT operator+(const T* a, const TStringT& b) { return TStringT(a) += b; }
  friend TStringT operator+(TStringT a, T b) { return a += b; }

 private:
  static T Lower(T c) {
    // Narrow strings fold only ASCII A-Z; wide characters go through std::towlower, which depends
    // on the current C locale.
    if constexpr (sizeof(T) == 1) return (c >= 'A' && c <= 'Z') ? static_cast<T>(c + 32) : c;
    else return static_cast<T>(std::towlower(static_cast<wint_t>(c)));
  }
  static T Upper(T c) {
    if constexpr (sizeof(T) == 1) return (c >= 'a' && c <= 'z') ? static_cast<T>(c - 32) : c;
    else return static_cast<T>(std::towupper(static_cast<wint_t>(c)));
  }
  // Only the six ASCII whitespace characters count; other Unicode spaces are kept by the trims.
  static bool IsSpace(T c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
  // Returns the length of the leading whitespace run, which equals the size for an all-space
  // string.
  size_t FirstNot(const T*) const {
    size_t i = 0;
    while (i < s_.size() && IsSpace(s_[i])) ++i;
    return i;
  }
  // The case-insensitive branch passes o through its const T* conversion.
  bool Equals(const TStringT& o, bool ignoreCase) const { return ignoreCase ? CompareNoCase(o) == 0 : s_ == o.s_; }
  size_t Clamp(int start) const { return start < 0 ? 0 : static_cast<size_t>(start); }
  // Maps npos to -1, so positions fit the int convention.
  static int Pos(size_t p) { return p == Std::npos ? -1 : static_cast<int>(p); }

  Std s_;
};

using SStringW = TStringT<wchar_t>;
using SStringA = TStringT<char>;
using SStringT = SStringW;

}  // namespace SOUI
