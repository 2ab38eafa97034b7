// MessageBoxW without a display: the stderr form and its answers, the recorder tests use, and
// the handler a GUI backend installs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "platform/win32/message_box.h"

namespace {

// Captures what is written to stderr while it lives.
class StderrCapture {
 public:
  // Flushing first keeps output buffered before the capture out of the file. saved_ keeps the real
  // descriptor 2 so that Take can put it back.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    file_ = std::tmpfile();
    // Points descriptor 2 at the temporary file; output written through stderr now lands there.
    dup2(fileno(file_), STDERR_FILENO);
  }
  // Call at most once. It restores descriptor 2 and closes both the saved descriptor and the file,
  // then returns all captured text.
  std::string Take() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::string out;
    // Rewinding is needed because the writes left the position at the end of the file.
    std::rewind(file_);
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    std::fclose(file_);
    return out;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

TEST(MessageBox, WithoutADisplayTheTextGoesToStderrAndNothingIsChosen) {
  StderrCapture capture;
  const int answer = MessageBoxW(nullptr, L"无法加载DLL,faultkeeper.dll", L"提示", MB_OK | MB_SYSTEMMODAL);
  const int question = MessageBoxW(nullptr, L"Go on?", nullptr, MB_YESNO);
  const std::string out = capture.Take();
  EXPECT_EQ(IDOK, answer);
  EXPECT_EQ(IDNO, question);
  // Each box prints "caption: text". A null caption prints as "Error". MB_OK answers IDOK and
  // MB_YESNO answers IDNO.
  EXPECT_EQ("提示: 无法加载DLL,faultkeeper.dll\nError: Go on?\n", out);
}

// Any type with a Cancel button answers IDCANCEL, Yes/No answers IDNO and Abort/Retry/Ignore
// answers IDABORT.
TEST(MessageBox, DefaultAnswerIsTheChoiceThatChangesNothing) {
  EXPECT_EQ(IDOK, DefaultMessageBoxAnswer(MB_OK | MB_ICONERROR));
  EXPECT_EQ(IDCANCEL, DefaultMessageBoxAnswer(MB_OKCANCEL));
  EXPECT_EQ(IDCANCEL, DefaultMessageBoxAnswer(MB_YESNOCANCEL));
  EXPECT_EQ(IDCANCEL, DefaultMessageBoxAnswer(MB_RETRYCANCEL));
  EXPECT_EQ(IDNO, DefaultMessageBoxAnswer(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(IDABORT, DefaultMessageBoxAnswer(MB_ABORTRETRYIGNORE));
}

TEST(MessageBox, RecorderSeesBoxesFromAnyThreadAndRestoresTheHandler) {
  int shownByBackend = 0;
  // The comma operator counts the call and then returns IDRETRY.
  SetMessageBoxHandler([&](const MessageBoxRequest&) { return ++shownByBackend, IDRETRY; });
  {
    // While in scope, the recorder answers every box with IDYES in place of the installed handler.
    MessageBoxRecorder recorder(IDYES);
    EXPECT_EQ(IDYES, MessageBoxW(reinterpret_cast<HWND>(0x10), L"one", L"A", MB_YESNO));
    // A box shown from another thread is recorded as well, after the first one.
    std::thread([] { MessageBoxW(nullptr, L"two", L"B", MB_OK); }).join();
    const auto calls = recorder.Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(reinterpret_cast<HWND>(0x10), calls[0].owner);
    EXPECT_EQ(L"one", calls[0].text);
    EXPECT_EQ(L"A", calls[0].caption);
    EXPECT_EQ(MB_YESNO, calls[0].type);
    EXPECT_EQ(L"two", calls[1].text);
    EXPECT_EQ(0, shownByBackend);
  }
  // With the recorder gone, the earlier handler is back and answers IDRETRY.
  EXPECT_EQ(IDRETRY, MessageBoxW(nullptr, L"three", L"C", MB_RETRYCANCEL));
  EXPECT_EQ(1, shownByBackend);
  SetMessageBoxHandler(nullptr);
  MessageBoxRecorder defaults;  // answer 0: each box's default answer
  EXPECT_EQ(IDCANCEL, MessageBoxW(nullptr, L"four", L"D", MB_OKCANCEL));
}

}  // namespace
