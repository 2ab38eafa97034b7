// What a later instance does, the single-instance guard having found a running one: without
// arguments it brings the running window to the front; with arguments it hands them over
// (loopback listener first when there are two or more, else copy-data) and exits.
#pragma once

#include <string>
#include <vector>

class CSingleExe;

// The process's exit code: 0 when the running instance was raised or got the arguments,
// kExitHandOverLost when its window did not appear or did not take them.
int RunLaterInstance(CSingleExe& guard, const std::vector<std::wstring>& args);
