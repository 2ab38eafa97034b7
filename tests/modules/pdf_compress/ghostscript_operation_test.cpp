/*
 * Tests the Ghostscript wrapper from two sides. Pure helpers read the page count out of captured
 * interpreter output, build the PostScript query that asks for a PDF's page count, and feed the
 * interpreter's standard input from a replaceable source. Real interpreter runs check that an
 * escaped path reads back as the exact name and that CGhostScriptOperation returns the job's code,
 * captures its output and clears a stop request. They also check that GetPdfPageCount agrees with
 * Poppler on valid files, gives 0 on broken ones and works from several threads at once. The stdin
 * source set by SetGsStdinSource is process-wide, so the tests that install one put nullptr back
 * before they end.
 */
#include "modules/pdf_compress/ghostscript_operation.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "tests/modules/pdf_compress/pdf_fixtures.h"

// Ghostscript's own mutexes are taken in one thread per instance; addresses reused by later
// instances read as a lock-order cycle to ThreadSanitizer (libgs is not instrumented).
extern "C" const char* __tsan_default_suppressions() { return "deadlock:libgs.so\n"; }

namespace {

namespace fs = std::filesystem;

using pdffx::Wide;

// The count is the text between the second-to-last and the last line feed, read like atoi. In "GPL
// Ghostscript\nbanner line\n5\n7" that text is "5", so the trailing "7" is ignored. Fewer than two
// line feeds give 0, and so does an empty text between them, as in "banner\n7\n\n".
TEST(GsPageCountParsing, CountIsTheTextBetweenTheLastTwoLineFeeds) {
  const struct {
    const char* captured;
    int expected;
  } cases[] = {
      {"GPL Ghostscript\nbanner line\n5\n7", 5},  // the text after the last line feed is not it
      {"GPL Ghostscript\n5\nGS>", 5},
      {"banner\n12\n", 12},
      {"5\n", 0},  // only one line feed
      {"", 0},
      {"no line feed at all", 0},
      {"banner\n  +7 pages\n", 7},
      {"banner\n\t-3\n", -3},
      {"banner\nnot a number\n", 0},
      {"banner\n7\n\n", 0},
      {"\n\n", 0},
  };
  // Streaming the captured text names the failing case in the report.
  for (const auto& c : cases) EXPECT_EQ(PageCountFromOutput(c.captured), c.expected) << c.captured;
}

// Leading white space is skipped, one optional sign and then digits are read, and reading stops at
// the first non-digit; "+-1" gives 0 because only one sign is taken.
TEST(GsPageCountParsing, DecimalValueReadsLikeAtoi) {
  EXPECT_EQ(ParseGsDecimal(" 42."), 42);
  EXPECT_EQ(ParseGsDecimal("\n\t 3 through"), 3);
  EXPECT_EQ(ParseGsDecimal("-0"), 0);
  EXPECT_EQ(ParseGsDecimal("+-1"), 0);
  EXPECT_EQ(ParseGsDecimal("x1"), 0);
  EXPECT_EQ(ParseGsDecimal(""), 0);
  // Twenty digits exceed the int range, so the value saturates at INT_MAX or INT_MIN instead of
  // overflowing.
  EXPECT_EQ(ParseGsDecimal("99999999999999999999"), INT_MAX);
  EXPECT_EQ(ParseGsDecimal("-99999999999999999999"), INT_MIN);
}

// The path goes between parentheses as one PostScript string literal, so spaces need no escaping.
TEST(GsPageCountQuery, PathBecomesOneStringLiteral) {
  EXPECT_EQ(BuildPageCountQuery("/d/a b.pdf"), "(/d/a b.pdf) (r) file runpdfbegin pdfpagecount =");
  // A backslash is an ordinary file-name character: escaped, never turned into a slash.
  EXPECT_EQ(BuildPageCountQuery("/d/x\\y).pdf"), "(/d/x\\\\y\\).pdf) (r) file runpdfbegin pdfpagecount =");
  // A line feed becomes the octal escape \012, and an unbalanced "(" is escaped too.
  EXPECT_EQ(BuildPageCountQuery("/d/a\nb(.pdf"), "(/d/a\\012b\\(.pdf) (r) file runpdfbegin pdfpagecount =");
}

// The real interpreter parses each literal back, so an escaping rule that the other helpers' tests
// miss still shows up here.
TEST(GsPageCountQuery, GhostscriptReadsTheLiteralBackAsTheExactName) {
  std::vector<std::string> names(std::begin(pdffx::kAwkwardNames), std::end(pdffx::kAwkwardNames));
  names.push_back("/d/unbalanced ) and ((.pdf");
  names.push_back("/d/line\nfeed\rreturn.pdf");
  for (const std::string& name : names) {
    std::string query = BuildPageCountQuery(name);
    // Cutting the query before " (r) file" makes the interpreter print the parsed string instead
    // of opening it; the "|" marker shows exactly where the name ended.
    query = query.substr(0, query.rfind(" (r) file")) + " print (|) print";
    CGhostScriptOperation op;
    ASSERT_EQ(op.Run({"-dQUIET", "-dNODISPLAY", "-c", query.c_str()}), 0) << name;
    const std::string out = op.CapturedStdout();
    ASSERT_FALSE(out.empty());
    // Only the tail of the output is compared, because the interpreter may print other text before
    // the name.
    EXPECT_EQ(out.substr(out.size() - name.size() - 1), name + "|") << name;
  }
}

// The callback pulls one character at a time from the source until it has a line feed or has
// filled the given length; the source returns -1 at end of file.
TEST(GsStdinCallback, ReadsUpToALineFeedAndGivesNothingAtEndOfFile) {
  std::string feed;
  size_t pos = 0;
  // The lambda captures feed and pos by reference, so reassigning them later steers the same
  // source. The cast to unsigned char keeps bytes above 127 from reading as -1.
  SetGsStdinSource([&] { return pos < feed.size() ? static_cast<unsigned char>(feed[pos++]) : -1; });
  char buf[16] = {};

  feed = "ab\ncd";
  EXPECT_EQ(GsStdinCallback(nullptr, buf, 10), 3);
  EXPECT_EQ(std::string(buf, 3), "ab\n");
  // A read that reaches end of file before a line feed returns 0, so a last line without a line
  // feed counts as nothing.
  EXPECT_EQ(GsStdinCallback(nullptr, buf, 10), 0);  // two characters, then end of file

  feed = "abcdef\n";
  pos = 0;
  // A full buffer ends the read: "abcd" is returned without any line feed.
  EXPECT_EQ(GsStdinCallback(nullptr, buf, 4), 4);
  // A zero or negative length reads nothing and consumes nothing, which is why the next call still
  // gets "ef\n".
  EXPECT_EQ(GsStdinCallback(nullptr, buf, 0), 0);
  EXPECT_EQ(GsStdinCallback(nullptr, buf, -1), 0);
  EXPECT_EQ(GsStdinCallback(nullptr, buf, 10), 3);

  // An exception from the source turns into -1, the error result, instead of escaping into the
  // interpreter.
  SetGsStdinSource([]() -> int { throw std::runtime_error("broken source"); });
  EXPECT_EQ(GsStdinCallback(nullptr, buf, 10), -1);

  // With no source installed the callback reports end of file.
  SetGsStdinSource(nullptr);
  EXPECT_EQ(GsStdinCallback(nullptr, buf, 10), 0);
}

// Run returns the interpreter's result: 0 on success and negative on a PostScript error.
// CapturedStdout holds what the last run printed.
TEST(GhostScriptOperation, RunReturnsTheJobsCodeAndCapturesItsOutput) {
  CGhostScriptOperation op;
  // "6 7 mul =" prints 42 followed by a line feed.
  EXPECT_EQ(op.Run({"gs", "-dNODISPLAY", "-c", "6 7 mul ="}), 0);
  EXPECT_NE(op.CapturedStdout().find("42\n"), std::string::npos);

  // Quit during initialisation is no error: the result is the exit code.
  EXPECT_EQ(op.Run({"gs", "-dNODISPLAY", "-c", "quit"}), 0);
  EXPECT_EQ(op.CapturedStdout().find("42\n"), std::string::npos) << "captures start empty on every run";

  // An undefined name is a PostScript error, and the interpreter's error report lands in the
  // captured output.
  EXPECT_LT(op.Run({"gs", "-dNODISPLAY", "-c", "nosuchoperator"}), 0);
  EXPECT_NE(op.CapturedStdout().find("undefined"), std::string::npos);

  // A stop request made before a run is cleared by that run.
  op.Cancel();
  EXPECT_EQ(op.Run({"gs", "-dNODISPLAY", "-c", "quit"}), 0);
  EXPECT_FALSE(op.IsCancelled());
}

// Both ways of reading standard input must reach the installed source: the "-" argument, and
// opening %stdin as a file from PostScript.
TEST(GhostScriptOperation, TheInterpretersStandardInputIsTheStdinSource) {
  std::string feed = "6 7 mul =\n";
  size_t pos = 0;
  SetGsStdinSource([&] { return pos < feed.size() ? static_cast<unsigned char>(feed[pos++]) : -1; });
  CGhostScriptOperation op;
  EXPECT_EQ(op.Run({"gs", "-q", "-dNODISPLAY", "-"}), 0);
  EXPECT_NE(op.CapturedStdout().find("42\n"), std::string::npos);
  // Rewinding pos lets the second run read the same program again.
  pos = 0;
  EXPECT_EQ(op.Run({"gs", "-q", "-dNODISPLAY", "-c", "(%stdin) (r) file cvx exec"}), 0);
  EXPECT_NE(op.CapturedStdout().find("42\n"), std::string::npos);

  // The program's own source is end of file at once: no job ever waits for input.
  SetGsStdinSource(nullptr);
  EXPECT_EQ(op.Run({"gs", "-q", "-dNODISPLAY", "-"}), 0);
  EXPECT_EQ(op.CapturedStdout(), "");
}

// Poppler's count is asserted first, so a faulty fixture stops the case before GetPdfPageCount is
// judged.
TEST(GetPdfPageCount, ValidFilesCountLikePoppler) {
  pdffx::FixtureDir dir;
  struct Fixture {
    fs::path path;
    int pages;
  };
  std::vector<Fixture> fixtures = {
      {dir.TextPdf("one.pdf", 1), 1},
      {dir.TextPdf("three text.pdf", 3), 3},
      {dir.ImagePdf("images.pdf", 4), 4},
      {dir.ImagePdf("hundred.pdf", 100, 2), 100},
  };
  const fs::path two = dir.TextPdf("two.pdf", 2);
  for (const char* name : pdffx::kAwkwardNames) {
    // Each awkward name is a copy of the two-page file, so a count of 2 proves that the path
    // survived escaping end to end.
    fs::copy_file(two, dir / name);
    fixtures.push_back({dir / name, 2});
  }
  for (const Fixture& f : fixtures) {
    ASSERT_EQ(pdffx::PopplerPages(f.path), f.pages) << f.path;
    EXPECT_EQ(GetPdfPageCount(Wide(f.path)), f.pages) << f.path;
  }
}

// Every entry gives 0, including a path that does not exist and a directory.
TEST(GetPdfPageCount, BrokenOrMissingFilesCountZero) {
  pdffx::FixtureDir dir;
  const fs::path good = dir.TextPdf("good.pdf", 3);
  const fs::path broken[] = {
      dir.Truncated(good, "truncated.pdf"),
      dir.Write("text.pdf", "This is a letter, not a PDF.\n"),
      dir.Write("binary.pdf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
      dir.Write("postscript.pdf", "%!PS-Adobe-3.0\nshowpage\n"),
      dir.Write("empty.pdf", ""),
      dir / "missing.pdf",
      dir.path(),
  };
  for (const fs::path& p : broken) EXPECT_EQ(GetPdfPageCount(Wide(p)), 0) << p;
  // Poppler must fail on the truncated file too; otherwise a count of 0 for it would prove
  // nothing.
  EXPECT_EQ(pdffx::PopplerPages(broken[0]), -1) << "the truncated fixture must really be broken";
}

// Four threads each count two files five times. Each thread writes only its own wrong[t], so the
// counters need no lock.
TEST(GetPdfPageCount, CountsRunSideBySideOnSeveralThreads) {
  pdffx::FixtureDir dir;
  const fs::path a = dir.TextPdf("a.pdf", 2);
  const fs::path b = dir.TextPdf("b.pdf", 5);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        if (GetPdfPageCount(Wide(a)) != 2) ++wrong[t];
        if (GetPdfPageCount(Wide(b)) != 5) ++wrong[t];
      }
    });
  }
  // The threads are joined before wrong is read.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
