// The audio effects of a conversion: (effect type, argument set) pairs in order.
#pragma once

#include <utility>
#include <vector>

namespace QAE {
class IAEArg;
}

// How an argument set of the audio-effect library is copied and released. The library owns
// its argument sets; the list only asks it to make copies and to let them go.
struct MCAudioEffectArgOps {
  QAE::IAEArg* (*copy)(const QAE::IAEArg* source);
  void (*release)(QAE::IAEArg** arg);
};

// Effect types the engine uses.
enum MCAudioEffectType { kEffectFormat = 0, kEffectMix = 2, kEffectSpeed = 5, kEffectVolume = 6 };

// Each entry owns its argument set: copying the list copies every set through the library,
// destroying the list releases every set.
class MCAudioEffectList {
 public:
  struct Entry {
    int type = 0;
    QAE::IAEArg* arg = nullptr;
    const MCAudioEffectArgOps* ops = nullptr;
  };

  MCAudioEffectList() = default;
  MCAudioEffectList(const MCAudioEffectList& other);
  MCAudioEffectList& operator=(const MCAudioEffectList& other);
  MCAudioEffectList(MCAudioEffectList&& other) noexcept;
  MCAudioEffectList& operator=(MCAudioEffectList&& other) noexcept;
  ~MCAudioEffectList();

  // Takes ownership of the argument set; `ops` must outlive the list and its copies.
  void Append(int type, QAE::IAEArg* arg, const MCAudioEffectArgOps* ops);
  void Prepend(int type, QAE::IAEArg* arg, const MCAudioEffectArgOps* ops);
  void Clear();

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};
