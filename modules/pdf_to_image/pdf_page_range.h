// Page choices of the PDF to image module and the page-range text that carries a choice to
// the renderer: "odd", "even", or comma-separated tokens such as 5, 3-7, -3--1, 4- and -3-
// (a negative number counts from the end, a trailing hyphen runs to the last page).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One page choice of a PDF. Exactly one of the five choice flags is meant to be set; the
// counts and texts of the other choices keep their last values.
struct CPDFPageRange {
  int32_t pageCount = 0;  // page count of the PDF the choice was made for
  bool all = true;
  bool firstN = false;
  int32_t firstCount = 1;
  bool lastN = false;
  int32_t lastCount = 1;
  bool oddEven = false;
  bool odd = true;  // with oddEven: true odd pages, false even pages
  bool custom = false;
  std::wstring customText;  // the custom list as typed
  int32_t selectedCount = 0;
  std::wstring rangeText = L"1-";  // what the renderer receives

  // Adapts the choice to a PDF of pageCount pages (counts lowered, texts refitted).
  void FitToPageCount(int32_t pageCount);

  // The process-wide choice that serves every row while s_applyToAll is set. The UI thread
  // replaces it while the module's worker reads it, so both sides go through GetDefault and
  // SetDefault, which copy under s_defaultMutex.
  static CPDFPageRange s_default;
  static std::atomic<bool> s_applyToAll;
  static std::mutex s_defaultMutex;
  static CPDFPageRange GetDefault();
  static void SetDefault(const CPDFPageRange& range);
};

// Pages a page-range text names for a PDF of pageCount pages, in the order of the text,
// repeats included; every page lies in [1, pageCount]. Empty when pageCount is 0 or less.
std::vector<int32_t> ParsePageList(int32_t pageCount, const std::wstring& text);

// Checks a custom list typed by the user ("1,3,5-7") against a page count: the pages it
// selects, ascending and without repeats. Tokens that do not fit (negative, open, reversed or
// out of range) are dropped. When normalisedText is given it receives the accepted tokens
// joined by commas; it is left alone when pageCount is 0 or less or the text is empty.
std::vector<int32_t> NormalizePageRange(int32_t pageCount, const std::wstring& text,
                                        std::wstring* normalisedText = nullptr);
