// The audio effects of a conversion: (effect type, argument set) pairs in order.
#pragma once

#include <cstddef>
#include <vector>

namespace QAE {
class IAEArg;
}

// Effect types the engine uses.
enum MCAudioEffectType { kEffectFormat = 0, kEffectMix = 2, kEffectSpeed = 5, kEffectVolume = 6 };

// Each entry owns its argument set, made by the audio-effect library: copying the list copies
// every set through the library, destroying the list releases every set.
class MCAudioEffectList {
 public:
  struct Entry {
    int type = 0;
    QAE::IAEArg* arg = nullptr;
  };

  MCAudioEffectList() = default;
  MCAudioEffectList(const MCAudioEffectList& other);
  MCAudioEffectList& operator=(const MCAudioEffectList& other);
  MCAudioEffectList(MCAudioEffectList&& other) noexcept;
  MCAudioEffectList& operator=(MCAudioEffectList&& other) noexcept;
  ~MCAudioEffectList();

  // Take ownership of the argument set (from QAE::__gnrArg).
  void Append(int type, QAE::IAEArg* arg);
  void Prepend(int type, QAE::IAEArg* arg);
  void Clear();
  bool Contains(int type) const;

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};
