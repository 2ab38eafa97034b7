/*
 * Splits the pipe's bytes into lines and turns each line into a command. LineReader keeps an
 * unfinished line between Feed calls and passes each complete line to the sink; ParseLine
 * recognises "state:", "progress:" (digits clamped to 0–100) and the exact "exit:", and keeps any
 * other line's text with the default kind.
 */
#include "splash_protocol.h"

#include <charconv>

namespace splash {

namespace {

// A partial line longer than this is dropped: the program never writes such lines.
constexpr size_t kMaxLine = 64 * 1024;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Command ParseLine(std::string_view line) {
  Command cmd;
  if (StartsWith(line, "state:")) {
    cmd.kind = Command::State;
    cmd.text = std::string(line.substr(6));
  } else if (StartsWith(line, "progress:")) {
    const std::string_view digits = line.substr(9);
    int value = 0;
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "progress:150" gives 100 and "progress:-5" gives 0; "progress:5%" stops parsing before the
    // end, so the whole line is kept as text.
    if (err == std::errc() && end == digits.data() + digits.size()) {
      cmd.kind = Command::Progress;
      cmd.percent = value < 0 ? 0 : (value > 100 ? 100 : value);
    } else {
      cmd.text = std::string(line);
    }
  } else if (line == "exit:") {
    cmd.kind = Command::Exit;
  } else {
    cmd.text = std::string(line);
  }
  return cmd;
}

// Bytes beyond kMaxLine are dropped, but the line still ends at its newline and reaches the sink
// cut short; bytes after the last newline wait for the next Feed.
void LineReader::Feed(std::string_view bytes, const std::function<void(std::string_view)>& sink) {
  for (char c : bytes) {
    if (c == '\n') {
      sink(partial_);
      partial_.clear();
    } else if (partial_.size() < kMaxLine) {
      partial_.push_back(c);
    }
  }
}

}  // namespace splash
