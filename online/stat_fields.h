// The parameters that every usage event carries about where it was triggered.
#pragma once

#include <map>
#include <string>

// The process-wide parameter map, created on first use with "function_module" = "other" and
// "trigger_position" = "title". UI thread only.
std::map<std::wstring, std::wstring>& FillStatTriggerFields();
