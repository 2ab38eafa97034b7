/*
 * Implements the compressed prefix tree. Each character is folded before it is stored, bucketed or
 * compared, so lookups and insertions agree on case. Insert locates where a word diverges through
 * FindInsertPoint, splitting an entry when the word departs mid-segment, then marks or appends an
 * entry. Contains walks whole segments from the root.
 */
#include "core/keyword_trie.h"

wchar_t CKeywordTrie::Fold(wchar_t c) const {
  // Only A-Z fold: OR-ing the mask into other characters would merge '@' with '`', '[' with
  // '{' and so on.
  return (foldMask_ && c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c | foldMask_) : c;
}

CKeywordTrie::Entry* CKeywordTrie::FindChild(Entry& entry, wchar_t c) const {
  // With mask 32, 'A' (65) folds to 'a' (97), and both land in bucket 97 % 26 = 19. Several
  // characters share a bucket, so the first character is compared as well.
  for (Entry& child : entry.buckets[Bucket(c)])
    if (child.segment[0] == Fold(c)) return &child;
  return nullptr;
}

const CKeywordTrie::Entry* CKeywordTrie::FindChild(const Entry& entry, wchar_t c) const {
  for (const Entry& child : entry.buckets[Bucket(c)])
    if (child.segment[0] == Fold(c)) return &child;
  return nullptr;
}

void CKeywordTrie::SplitEntry(Entry& entry, size_t j) {
  if (j >= entry.segment.size()) return;
  Entry tail;
  tail.segment = entry.segment.substr(j);
  // Splitting "pdf" (start 0) at 2 leaves "pd" with a child "f" at start 2. The child inherits the
  // word end and all children.
  tail.start = entry.start + static_cast<int>(j);
  tail.endsWord = entry.endsWord;
  tail.buckets = std::move(entry.buckets);
  entry.segment.resize(j);
  entry.endsWord = false;
  entry.buckets = {};
  const size_t bucket = Bucket(tail.segment[0]);
  entry.buckets[bucket].push_back(std::move(tail));
}

CKeywordTrie::Entry* CKeywordTrie::FindInsertPoint(const wchar_t* word, int length) {
  Entry* entry = &root_;
  int pos = 0;
  for (;;) {
    Entry* child = FindChild(*entry, word[pos]);
    if (!child) return entry;
    const int rest = length - pos;
    const size_t segLen = child->segment.size();
    size_t j = 0;
    while (j < segLen && static_cast<int>(j) < rest && Fold(word[pos + static_cast<int>(j)]) == child->segment[j]) ++j;
    if (j == segLen) {
      // The word ends exactly at this entry: null marks it as already stored, while an unmarked
      // entry is returned so that Insert marks it.
      if (rest == static_cast<int>(j)) return child->endsWord ? nullptr : child;
      pos += static_cast<int>(j);
      entry = child;
      continue;
    }
    // Either the word differs from the segment inside it or it ends inside it. For "png" against
    // "pdf", j = 1 leaves "p" with child "df", and "ng" is then added under "p".
    SplitEntry(*child, j);
    return child;
  }
}

void CKeywordTrie::Insert(const wchar_t* word, int length) {
  if (!word || length <= 0) return;
  Entry* point = FindInsertPoint(word, length);
  if (!point) return;
  // m is the length of the word covered up to the end of the insertion point. The root has start 0
  // and an empty segment, so m is 0 there.
  const int m = point->start + static_cast<int>(point->segment.size());
  if (m == length) {
    point->endsWord = true;
  } else {
    Entry child;
    child.start = m;
    child.endsWord = true;
    for (int i = m; i < length; ++i) child.segment.push_back(Fold(word[i]));
    // The rest of the word becomes a single new leaf, filed by its first character.
    point->buckets[Bucket(word[m])].push_back(std::move(child));
  }
  ++count_;
}

bool CKeywordTrie::Contains(const wchar_t* word, int length) const {
  if (!word || length <= 0) return false;
  const Entry* entry = &root_;
  int pos = 0;
  for (;;) {
    const Entry* child = FindChild(*entry, word[pos]);
    if (!child) return false;
    const int segLen = static_cast<int>(child->segment.size());
    if (length - pos < segLen) return false;
    for (int i = 0; i < segLen; ++i)
      if (Fold(word[pos + i]) != child->segment[static_cast<size_t>(i)]) return false;
    pos += segLen;
    // A word that stops at an interior entry, such as "pd" when only "pdf" is stored, is found
    // only if that entry ends a word.
    if (pos == length) return child->endsWord;
    entry = child;
  }
}

void CKeywordTrie::Clear() {
  // Assigning an empty array releases the whole subtree at once.
  root_.buckets = {};
  root_.endsWord = false;
  count_ = 0;
}
