// Version texts ("305", "3.0.10") compared the way people read them: part by part at the dots,
// each part's leading digits as a number ("3.0.10" is newer than "3.0.9", "1000" than "999"),
// what follows the digits as text, and missing parts as 0.
#pragma once

#include <string>

// True when latest names a later version than current. An empty latest is never newer.
bool IsNewerVersion(const std::wstring& latest, const std::wstring& current);
