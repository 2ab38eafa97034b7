/*
 * Tests for CCmdLineParse, where SetValue stores key/value pairs and BuildCommandLine joins them
 * in key order as key="value" separated by spaces. A value wrapped in quotes loses them. A value
 * that would end the quoting early or escape its closing quote is refused, and ErrorText names the
 * method and key.
 */
#include "core/cmd_line_parse.h"

#include <gtest/gtest.h>

TEST(CmdLineBuilder, KeyOrderQuotedValues) {
  CCmdLineParse cmd;
  // With no values the command line is empty.
  EXPECT_EQ(cmd.BuildCommandLine(), L"");
  EXPECT_TRUE(cmd.SetValue(L"/urlbasemain", L"https://u.example/"));
  EXPECT_TRUE(cmd.SetValue(L"/verinfo", L"305"));
  EXPECT_TRUE(cmd.SetValue(L"/appfile", L"\"/opt/Tamblevort PDF/QXPDFCompressor\""));
  EXPECT_TRUE(cmd.SetValue(L"/ppid", L"4242"));
  EXPECT_TRUE(cmd.SetValue(L"/oversea", L"0"));
  // Setting /oversea again replaces its value and keeps a single entry at its sorted place.
  EXPECT_TRUE(cmd.SetValue(L"/oversea", L"1"));  // the second value wins, at the key's place
  std::wstring out = L"old";
  // The output parameter is overwritten, not appended to: "old" is gone.
  cmd.BuildCommandLine(out);
  EXPECT_EQ(out,
            L"/appfile=\"/opt/Tamblevort PDF/QXPDFCompressor\" /oversea=\"1\" /ppid=\"4242\" "
            L"/urlbasemain=\"https://u.example/\" /verinfo=\"305\"");
}

TEST(CmdLineBuilder, RefusesValuesThatBreakTheQuoting) {
  CCmdLineParse cmd;
  EXPECT_TRUE(cmd.SetValue(L"/a", L"\"\""));  // only quotes: an empty value
  EXPECT_FALSE(cmd.SetValue(L"/b", L"x\" /evil=\"1"));
  EXPECT_EQ(cmd.ErrorText(), L"Error:参数值含有引号,CCmdLineParse::SetValue /b");
  // A trailing backslash would escape the closing quote under the usual command-line parsing
  // rules.
  EXPECT_FALSE(cmd.SetValue(L"/c", L"C:\\dir\\"));
  EXPECT_EQ(cmd.ErrorText(), L"Error:参数值以反斜杠结尾,CCmdLineParse::SetValue /c");
  EXPECT_TRUE(cmd.SetValue(L"/d", L"a\\b c"));
  // Refused keys leave no entry, and an inner backslash that is not at the end is kept as it is.
  EXPECT_EQ(cmd.BuildCommandLine(), L"/a=\"\" /d=\"a\\b c\"");
}
