/*
 * Holds each argument as a variant in a map keyed by name. Every setter funnels through Set, so
 * writing a key again replaces both its value and its kind. The three readers look the key up and
 * convert only between numeric kinds. They give nothing for a missing key or a kind they cannot
 * turn into the wanted type.
 */
#include "tools/qvmAudioEffect/ae_arg.h"

#include <cmath>

namespace qae {

void AEArg::CopyFrom(const QAE::IAEArg* other) {
  // Every set the library hands out is an AEArg.
  const auto* source = static_cast<const AEArg*>(other);
  if (source == this) return;
  if (source) {
    values_ = source->values_;
  } else {
    // A null source empties the set, as the interface promises.
    values_.clear();
  }
}

void AEArg::Set(const char* key, Value value) {
  // A null key is ignored.
  if (key) values_[key] = std::move(value);
}

// A null value is stored as an empty string, not skipped.
void AEArg::SetString(const char* key, const char* value) { Set(key, std::string(value ? value : "")); }
void AEArg::SetBool(const char* key, bool value) { Set(key, value); }
void AEArg::SetFloat(const char* key, float value) { Set(key, value); }
void AEArg::SetInt64(const char* key, std::int64_t value) { Set(key, value); }
void AEArg::SetInt(const char* key, int value) { Set(key, value); }

std::optional<double> AEArg::Number(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  // bool, float, int and int64 all become double (true gives 1); text gives nothing.
  return std::visit(
      [](const auto& v) -> std::optional<double> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return std::nullopt;
        } else {
          return static_cast<double>(v);
        }
      },
      found->second);
}

std::optional<std::int64_t> AEArg::Integer(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return std::visit(
      [](const auto& v) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, float>) {
          // Beyond about 9e18 a float no longer fits an int64, so it gives nothing; NaN fails the
          // comparison too. Values in range are truncated toward zero: 2.7f gives 2, -2.7f gives
          // -2.
          if (!(std::fabs(v) < 9.0e18f)) return std::nullopt;  // also NaN
          return static_cast<std::int64_t>(v);
        } else {
          return static_cast<std::int64_t>(v);
        }
      },
      found->second);
}

std::optional<std::string> AEArg::Text(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  // Only a text value is returned; a number stored under the key is not formatted as text.
  if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
  return std::nullopt;
}

}  // namespace qae
