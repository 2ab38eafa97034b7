// The argument sets behind IAEArg, with the readers the effects use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "tools/qvmAudioEffect/qvmAudioEffect.h"

namespace qae {

class AEArg final : public QAE::IAEArg {
 public:
  void CopyFrom(const QAE::IAEArg* other) override;
  void SetString(const char* key, const char* value) override;
  void SetBool(const char* key, bool value) override;
  void SetFloat(const char* key, float value) override;
  void SetInt64(const char* key, std::int64_t value) override;
  void SetInt(const char* key, int value) override;

  // A value of any numeric kind (bool counts as 0 or 1); nothing when the key is missing or
  // holds text.
  std::optional<double> Number(const std::string& key) const;
  std::optional<std::int64_t> Integer(const std::string& key) const;
  std::optional<std::string> Text(const std::string& key) const;

 private:
  using Value = std::variant<std::string, bool, float, std::int64_t, int>;
  void Set(const char* key, Value value);

  std::map<std::string, Value> values_;
};

}  // namespace qae
