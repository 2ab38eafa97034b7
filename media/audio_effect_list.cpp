#include "media/audio_effect_list.h"

namespace {

MCAudioEffectList::Entry CopyEntry(const MCAudioEffectList::Entry& e) {
  MCAudioEffectList::Entry copy = e;
  copy.arg = (e.arg && e.ops && e.ops->copy) ? e.ops->copy(e.arg) : nullptr;
  return copy;
}

void ReleaseEntry(MCAudioEffectList::Entry& e) {
  if (e.arg && e.ops && e.ops->release) e.ops->release(&e.arg);
  e.arg = nullptr;
}

}  // namespace

MCAudioEffectList::MCAudioEffectList(const MCAudioEffectList& other) {
  entries_.reserve(other.entries_.size());
  for (const Entry& e : other.entries_) entries_.push_back(CopyEntry(e));
}

MCAudioEffectList& MCAudioEffectList::operator=(const MCAudioEffectList& other) {
  if (this != &other) {
    MCAudioEffectList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

MCAudioEffectList::MCAudioEffectList(MCAudioEffectList&& other) noexcept
    : entries_(std::move(other.entries_)) {
  other.entries_.clear();
}

MCAudioEffectList& MCAudioEffectList::operator=(MCAudioEffectList&& other) noexcept {
  if (this != &other) {
    Clear();
    entries_ = std::move(other.entries_);
    other.entries_.clear();
  }
  return *this;
}

MCAudioEffectList::~MCAudioEffectList() { Clear(); }

void MCAudioEffectList::Append(int type, QAE::IAEArg* arg, const MCAudioEffectArgOps* ops) {
  entries_.push_back(Entry{type, arg, ops});
}

void MCAudioEffectList::Prepend(int type, QAE::IAEArg* arg, const MCAudioEffectArgOps* ops) {
  entries_.insert(entries_.begin(), Entry{type, arg, ops});
}

void MCAudioEffectList::Clear() {
  for (Entry& e : entries_) ReleaseEntry(e);
  entries_.clear();
}
