#include "shellext/extension_services.h"

#include <cstdio>
#include <mutex>

#include "core/base64_ex.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/shellapi.h"
#include "shellext/shell_commands.h"

namespace {

std::mutex g_sinkLock;
ExtensionMessageSink g_sink;

}  // namespace

std::wstring GetLaunchListFolder() { return GetTempFolder().c_str(); }

std::wstring DrawRandomAlnum(int count) { return RandomAlnumString(count); }

std::wstring EncodeBase64(const std::string& bytes) {
  CBase64Ex base64;
  return base64.EncodeToWide(bytes.data(), bytes.size());
}

std::string ToUtf16LE(const std::wstring& text) { return WideToUtf16LEBytes(text); }

std::string ToUtf8(const std::wstring& text) { return EncodeCodePage(CP_UTF8, text); }

bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                  int showCommand) {
  // The program is started as itself with its own argv: no shell and no file association
  // ever sees the arguments.
  ShellOpenRequest request;
  request.kind = ShellOpenRequest::Kind::RunProgram;
  request.target = program;
  request.arguments = arguments;
  request.showCommand = showCommand;
  return SystemShellOpen(request);
}

void ShowExtensionMessage(const std::wstring& text) {
  ExtensionMessageSink sink;
  {
    std::lock_guard<std::mutex> guard(g_sinkLock);
    sink = g_sink;
  }
  const std::wstring caption = GetProductTitle();
  if (sink) {
    sink(caption, text);
    return;
  }
  const std::string line = ToUtf8(caption + L": " + text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

ExtensionMessageSink SetExtensionMessageSink(ExtensionMessageSink sink) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  ExtensionMessageSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

void WriteDebugLine(const std::wstring& text) { OutputDebugStringW(text.c_str()); }
