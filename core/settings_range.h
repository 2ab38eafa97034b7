// The settings range table that every module's settings class applies after loading: one row
// per checked key with the field, its default and its range. A value outside [min, max]
// (compared as a double) is replaced by the default, not clamped, so a damaged or hand-edited
// file brings back the default rather than an extreme.
//
//   const CSettingsRange<CPDFOutParam> kRanges[] = {{L"model", &CPDFOutParam::model, 0, 0, 1}, ...};
//   ApplySettingsRanges(*this, kRanges);
#pragma once

#include <cstddef>
#include <cstdint>

template <class Settings>
struct CSettingsRange {
  const wchar_t* key;
  int32_t Settings::*field;
  int32_t defaultValue;
  double min;
  double max;
};

template <class Settings, size_t N>
void ApplySettingsRanges(Settings& settings, const CSettingsRange<Settings> (&table)[N]) {
  for (const CSettingsRange<Settings>& row : table) {
    int32_t& value = settings.*row.field;
    const double v = value;
    if (v < row.min || v > row.max) value = row.defaultValue;
  }
}
