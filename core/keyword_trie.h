// A compressed prefix tree that tells whether a word belongs to a stored set, optionally
// comparing ASCII letters without regard to case (fold mask 32). Used for the sets of file
// extensions; filled once and queried by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CKeywordTrie {
 public:
  struct Entry {
    Entry() = default;
    std::wstring segment;  // the characters this entry adds to the word (empty at the root)
    int start = 0;         // position in the word where the segment begins
    bool endsWord = false;
    // Children filed by the bucket of their segment's first character.
    std::array<std::vector<Entry>, 26> buckets;
  };

  explicit CKeywordTrie(uint16_t foldMask = 32) : foldMask_(foldMask) {}
  ~CKeywordTrie() { Clear(); }

  // Adds the word (the first `length` characters); the count goes up when it was new.
  // An empty word is not stored.
  void Insert(const wchar_t* word, int length);
  bool Contains(const wchar_t* word, int length) const;
  // Removes every word.
  void Clear();

  // Number of insertions that added a word.
  int WordCount() const { return count_; }

 private:
  wchar_t Fold(wchar_t c) const;
  size_t Bucket(wchar_t c) const { return static_cast<size_t>(Fold(c)) % 26; }
  // The child of `entry` whose segment begins with c (folded), or null.
  Entry* FindChild(Entry& entry, wchar_t c) const;
  const Entry* FindChild(const Entry& entry, wchar_t c) const;
  // The entry below which (or at which) the word ends; null when it is already stored.
  Entry* FindInsertPoint(const wchar_t* word, int length);
  void SplitEntry(Entry& entry, size_t j);

  uint16_t foldMask_;
  int count_ = 0;
  Entry root_;
};
