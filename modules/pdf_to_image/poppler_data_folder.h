// poppler's data folder (character maps and font tables for CJK documents).
#pragma once

#include <string>

// Candidates in order: "popplerdata" in the program's data folder, in the program folder, and
// in "VNPDFCompress" two levels above the program folder. The first that exists as a folder
// is handed to poppler as UTF-8 and returned; when none exists poppler keeps its built-in
// folder and the result is empty. Both arguments may end in '/' or not.
std::wstring SetPopplerDataFolder(const std::wstring& dataFolder, const std::wstring& programFolder);

// The same with the program's data folder and program folder; called once when the module's
// mission manager is built.
std::wstring SetPopplerDataFolder();
