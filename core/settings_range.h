// The settings range table that every module's settings class applies after loading: one row
// per checked key with the field, its default and its range. A value outside [min, max]
// (compared as a double) is replaced by the default, not clamped, so a damaged or hand-edited
// file brings back the default rather than an extreme. A field may be a 32-bit or 64-bit
// integer, a double or a float; a double or float that is not a number is outside no range
// (it compares false both ways) and stays.
//
//   const CSettingsRange<CPDFOutParam> kRanges[] = {{L"model", &CPDFOutParam::model, 0, 0, 1}, ...};
//   CheckParamRanges(kRanges, *this);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

template <class Settings>
struct CSettingsRange {
  using Field = std::variant<int32_t Settings::*, int64_t Settings::*, double Settings::*, float Settings::*>;

  const wchar_t* key;  // the INI key, for readers of the table
  Field field;
  double defaultValue;  // converted to the field's type: truncated for integers, rounded for a float
  double min;
  double max;
};

template <class Settings>
void CheckParamRanges(std::span<const CSettingsRange<Settings>> table, Settings& settings) {
  for (const CSettingsRange<Settings>& row : table) {
    std::visit(
        [&](auto member) {
          auto& value = settings.*member;
          using T = std::remove_reference_t<decltype(value)>;
          const double v = static_cast<double>(value);
          if (row.min > v || v > row.max) value = static_cast<T>(row.defaultValue);
        },
        row.field);
  }
}

template <class Settings, size_t N>
void CheckParamRanges(const CSettingsRange<Settings> (&table)[N], Settings& settings) {
  CheckParamRanges(std::span<const CSettingsRange<Settings>>(table, N), settings);
}
