/*
 * Provides UTF-8 conversion through the platform code-page helpers, the call-log writer, and
 * Config. Config is a flat key-to-value map that Load fills from a small INI-style file and that
 * Get and Flag read.
 */
#include "tools/userhub/userhub_config.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/win32/codepage.h"

namespace userhub {

std::wstring FromUtf8(const std::string& text) { return DecodeCodePage(CP_UTF8, text); }

std::string ToUtf8(const std::wstring& text) { return EncodeCodePage(CP_UTF8, text); }

void AppendLogLine(const char* variable, const std::wstring& line) {
  static std::mutex mutex;
  const char* file = std::getenv(variable);
  if (!file || !*file) return;
  // The file is opened, written and closed for each line under one static mutex, so lines from
  // several threads never interleave.
  std::lock_guard<std::mutex> lock(mutex);
  if (FILE* out = std::fopen(file, "a")) {
    const std::string text = ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

void Config::Load(const std::string& file) {
  values_.clear();
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // A configuration is a few lines; anything longer than this is not ours.
  constexpr size_t kMaxBytes = 64 * 1024;
  size_t total = 0;
  while (std::getline(in, line)) {
    total += line.size() + 1;
    // The count includes each newline. Lines up to the 64 KiB mark are kept and the rest of the
    // file is ignored.
    if (total > kMaxBytes) break;
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The line is split at the first '=' and both sides are trimmed, so " a = b=c " stores key "a"
    // with value "b=c". A repeated key keeps its last value.
    values_[FromUtf8(Trim(line.substr(0, eq)))] = FromUtf8(Trim(line.substr(eq + 1)));
  }
}

std::wstring Config::Get(const std::wstring& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? std::wstring() : it->second;
}

bool Config::Flag(const std::wstring& key) const {
  const std::wstring v = Get(key);
  // Exact match only, so "True" or "yes" reads as false.
  return v == L"1" || v == L"true";
}

}  // namespace userhub
