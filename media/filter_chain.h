// Building filter-graph descriptions: splicing one chain into another, escaping file names.
// MCFilterChain itself is declared with the job record (media/convert_param.h).
#pragma once

#include <string>
#include <vector>

#include "media/convert_param.h"

// Appends `source`'s description to `target` with its own input and output labels replaced by
// the new ones, counting them in `target`. Nothing is done (false) when `source` is empty or
// its labels are not as many as the new ones.
bool RenameFilterLabels(MCFilterChain& target, const std::vector<std::string>& newInputs,
                        const MCFilterChain& source, const std::vector<std::string>& newOutputs);

// A file name as a filter argument inside a description ("movie=filename=..."): escaped for
// the graph parser and for the filter's option parser, so that quotes, backslashes, ':', '=',
// brackets, ',' and ';' reach the filter unchanged.
std::string EscapeFilterArg(const std::string& path);
