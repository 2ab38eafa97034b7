// The error record every engine component carries, and the engine's table of error texts.
#pragma once

#include <span>
#include <string>

// One failure: the FFmpeg error code, the failing step as "Class::Method" and the text shown
// to the user. A record counts as set once its message is non-empty.
struct MCErrorInfo {
  int code = 0;
  std::string function;  // UTF-8
  std::string message;   // UTF-8

  // Stores the code, its message (from the engine's table, else FFmpeg's own text) and the
  // function name; a later call overwrites all three.
  void Set(int errorCode, const std::string& functionName);
  bool IsSet() const { return !message.empty(); }
};

// A row of the engine's error-text table: a tag, an FFmpeg error code and the message.
struct MCErrorTextRow {
  const char* tag;
  int code;
  const char* message;
};

// The table in search order; the first row whose code matches wins.
std::span<const MCErrorTextRow> MCErrorTextTable();

// The table's message for a code, or null when no row has it.
const char* FindMCErrorText(int code);
