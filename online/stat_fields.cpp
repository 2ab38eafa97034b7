/*
 * Holds one process-wide map of trigger parameters, seeded on first use.
 */
#include "online/stat_fields.h"

std::map<std::wstring, std::wstring>& FillStatTriggerFields() {
  static std::map<std::wstring, std::wstring> fields{{L"function_module", L"other"}, {L"trigger_position", L"title"}};
  return fields;
}
