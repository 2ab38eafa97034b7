// Process-wide ImageMagick set-up of the image library and the texts it reports.
#pragma once

#include <string>

namespace qvm {

// Initialises ImageMagick once per process (the first caller's program path wins).
void EnsureMagick(const char* programPath);

// Points ImageMagick's temporary files ("magick-...") at the folder, once per process.
bool SetMagickTempFolder(const std::string& folder);

// An ImageMagick exception text without the program-name prefix, the source location and
// the internal file name: "improper image header".
std::string CleanMagickText(const std::string& what);

}  // namespace qvm
