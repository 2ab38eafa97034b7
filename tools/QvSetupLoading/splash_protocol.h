// The lines the program writes to the splash: "state:<text>", "progress:<percent>" and
// "exit:", each ended by LF. Bytes arrive in chunks of any size; the reader keeps a partial
// line until its LF comes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace splash {

struct Command {
  enum Kind { State, Progress, Exit, Unknown } kind = Unknown;
  std::string text;  // the state text (State), or the whole line (Unknown)
  int percent = 0;   // Progress, clamped to 0..100
};

// Interprets one line (without its LF).
Command ParseLine(std::string_view line);

class LineReader {
 public:
  // Appends bytes and hands every complete line to the sink, in order.
  void Feed(std::string_view bytes, const std::function<void(std::string_view line)>& sink);

 private:
  std::string partial_;
};

}  // namespace splash
