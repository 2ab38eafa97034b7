/*
 * Tests CKeywordTrie, which holds wide-character words passed as a pointer and a length and
 * answers whole-word membership. The constructor value is ORed into ASCII letters on insert and
 * lookup: 32 makes letters match in any case, while 0 keeps matching exact. WordCount counts
 * distinct words, so inserting the same word again, in any case, adds nothing. Clear empties the
 * trie so it can be filled again.
 */
#include "core/keyword_trie.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both helpers pass the length explicitly, so an empty word is a call with length 0.
void Insert(CKeywordTrie& t, const std::wstring& w) { t.Insert(w.c_str(), static_cast<int>(w.size())); }
bool Has(const CKeywordTrie& t, const std::wstring& w) { return t.Contains(w.c_str(), static_cast<int>(w.size())); }

}  // namespace

TEST(KeywordTrie, VideoExtensionListCountsDuplicatesOnce) {
  const wchar_t* const list[] = {L"mp4", L"flv", L"f4v", L"webm", L"m4v", L"mov", L"3gp", L"3g2", L"rm",
                                 L"rmvb", L"wmv", L"avi", L"asf", L"mpg", L"mpeg", L"mpe", L"ts", L"div",
                                 L"dv", L"divx", L"vob", L"dat", L"mkv", L"lavf", L"cpk", L"dirac", L"ram",
                                 L"qt", L"fli", L"m4v"};
  CKeywordTrie trie(32);
  for (const wchar_t* w : list) Insert(trie, w);
  // The list has 30 entries, and "m4v" appears twice, so 29 words are counted.
  EXPECT_EQ(trie.WordCount(), 29);
  for (const wchar_t* w : list) EXPECT_TRUE(Has(trie, w));
  for (const wchar_t* w : {L"MP4", L"Mp4", L"RMVB", L"DiVx"}) EXPECT_TRUE(Has(trie, w));
  // Prefixes ("mp"), longer words ("mp4x", "mpegs") and the empty string are not words.
  for (const wchar_t* w : {L"mp", L"mp4x", L"m", L"d", L"mpegs", L"pdf", L""}) EXPECT_FALSE(Has(trie, w));
}

TEST(KeywordTrie, SplitsAndContinuations) {
  CKeywordTrie trie(32);
  Insert(trie, L"m2ts");
  Insert(trie, L"m2t");  // splits the entry of m2ts and marks the inner point
  EXPECT_TRUE(Has(trie, L"m2ts"));
  EXPECT_TRUE(Has(trie, L"m2t"));
  EXPECT_FALSE(Has(trie, L"m2"));

  Insert(trie, L"3gp");
  Insert(trie, L"3gpp");
  Insert(trie, L"3gppx");
  EXPECT_TRUE(Has(trie, L"3gp"));
  EXPECT_TRUE(Has(trie, L"3gpp"));
  EXPECT_TRUE(Has(trie, L"3gppx"));
  // "3gpx" follows "3gp" for three letters and then leaves the stored words, so it does not match.
  EXPECT_FALSE(Has(trie, L"3gpx"));
  // '3' and 'g' share a bucket; both are told apart at the first level.
  Insert(trie, L"gif");
  EXPECT_TRUE(Has(trie, L"gif"));
  EXPECT_FALSE(Has(trie, L"3if"));
  EXPECT_FALSE(Has(trie, L"g"));
  // Words counted: m2ts, m2t, 3gp, 3gpp, 3gppx and gif.
  EXPECT_EQ(trie.WordCount(), 6);
  Insert(trie, L"3GP");  // already there, whatever the case
  EXPECT_EQ(trie.WordCount(), 6);
}

// Only letters are folded: '@' and '[' are not. '[' | 32 would be '{', so "x{" must not match
// "x[". Chinese characters are stored and found as given.
TEST(KeywordTrie, FoldsOnlyAsciiLettersAndExactWithoutMask) {
  CKeywordTrie folded(32);
  Insert(folded, L"a@b");
  Insert(folded, L"x[");
  EXPECT_TRUE(Has(folded, L"A@B"));
  EXPECT_FALSE(Has(folded, L"a`b"));  // '@' | 32 would be '`'
  EXPECT_FALSE(Has(folded, L"x{"));
  Insert(folded, L"视频");
  EXPECT_TRUE(Has(folded, L"视频"));

  // With a mask of 0, lookup is exact, so "MP4" differs from "mp4".
  CKeywordTrie exact(0);
  Insert(exact, L"mp4");
  EXPECT_TRUE(Has(exact, L"mp4"));
  EXPECT_FALSE(Has(exact, L"MP4"));
}

TEST(KeywordTrie, ClearEmptiesForRefilling) {
  // The default constructor is used here, and Clear must reset the word count to 0.
  CKeywordTrie trie;
  Insert(trie, L"mkv");
  trie.Clear();
  EXPECT_EQ(trie.WordCount(), 0);
  EXPECT_FALSE(Has(trie, L"mkv"));
  Insert(trie, L"mkv");
  EXPECT_TRUE(Has(trie, L"mkv"));
}
