// Process-wide ImageMagick set-up of the image library and the texts it reports.
#pragma once

#include <string>
#include <vector>

namespace qvm {

// The decoder names under which ImageMagick hands a file to Ghostscript or another page
// interpreter.
const std::vector<std::string>& PageInterpreterCoders();

// Initialises ImageMagick once per process (the first caller's program path wins) and refuses
// the page-interpreter decoders process-wide, so that no file reaches them, not even one that
// an image embeds or names (an SVG <image> pointing at PostScript).
void EnsureMagick(const char* programPath);

// Points ImageMagick's temporary files ("magick-...") at the folder, once per process.
bool SetMagickTempFolder(const std::string& folder);

// An ImageMagick exception text without the program-name prefix, the source location and
// the internal file name: "improper image header".
std::string CleanMagickText(const std::string& what);

}  // namespace qvm
