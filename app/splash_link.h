// CSplashLink: the program's side of the splash program "QvSetupLoading.exe", which shows a
// loading animation with a state text and a progress value while the first instance starts.
//
// The program is the server of the pipe "\\.\pipe\QXPDFCompressor". It starts the splash
// (from the program folder), waits up to 5 s for its greeting "hello", and then writes lines:
// "state:<text>\n", "progress:<percent>\n" and finally "exit:\n". A job object that ends its
// processes when it closes holds the splash, and the splash gets a death signal, so it never
// outlives the program, not even a killed one.
//
// Used on the UI thread only: the entry starts the splash, the caption bar reports progress
// and finishes it.
#pragma once

#include <string>

#include "core/child_process.h"
#include "platform/win32/types.h"

inline constexpr wchar_t kSplashPipeName[] = L"\\\\.\\pipe\\QXPDFCompressor";
inline constexpr wchar_t kSplashProgramName[] = L"QvSetupLoading.exe";
inline constexpr wchar_t kSplashJobName[] = L"QXPDFCompressorLoading";
inline constexpr wchar_t kSplashResourceDir[] = L"loading_uires";

class CSplashLink {
 public:
  // The process-wide link, created on first use (with its pipe) and destroyed at exit.
  static CSplashLink& Instance();

  // Creates the pipe of that name; a pipe that cannot be created makes every later write fail
  // silently. The splash program is looked up in the program folder.
  explicit CSplashLink(const std::wstring& pipeName = kSplashPipeName);
  ~CSplashLink();
  CSplashLink(const CSplashLink&) = delete;
  CSplashLink& operator=(const CSplashLink&) = delete;

  // Starts the splash and waits for its greeting; 0 when it was started, else the start error
  // of CChildProcess (233 not found, 234 other failure).
  int StartSplash();
  // "state:" + text + LF; the text is passed on as bytes.
  void SetState(const std::string& text);
  // "progress:" + percent (0 for a negative value) + LF.
  void SetProgress(int percent);
  // "exit:" + LF, then waits (at most finishWaitMs) for the splash to end and ends it.
  void Finish();

  HANDLE job = nullptr;
  CChildProcess child;
  HANDLE pipe = INVALID_HANDLE_VALUE;

  std::wstring pipeName;
  std::wstring programPath;     // the splash program file
  DWORD greetingBudgetMs = 5000;
  DWORD finishWaitMs = 3000;    // how long Finish waits for the splash to leave by itself
  DWORD lastExitCode = 0;       // the splash's exit code once it was seen to end

 private:
  void WriteText(const std::string& text);
};
