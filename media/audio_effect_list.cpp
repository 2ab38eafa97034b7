/*
 * Keeps an ordered list of effect types with argument sets from the audio-effect library, and owns
 * every set. Copies duplicate sets through the library, moves hand them over, and Clear and the
 * destructor release them.
 */
#include "media/audio_effect_list.h"

#include <algorithm>

#include "tools/qvmAudioEffect/qvmAudioEffect.h"

namespace {

MCAudioEffectList::Entry CopyEntry(const MCAudioEffectList::Entry& e) {
  MCAudioEffectList::Entry copy{e.type, nullptr};
  // A null set stays null, and when the library gives no set the copy's entry has none.
  if (e.arg && (copy.arg = QAE::__gnrArg())) copy.arg->CopyFrom(e.arg);
  return copy;
}

}  // namespace

MCAudioEffectList::MCAudioEffectList(const MCAudioEffectList& other) {
  entries_.reserve(other.entries_.size());
  for (const Entry& e : other.entries_) entries_.push_back(CopyEntry(e));
}

MCAudioEffectList& MCAudioEffectList::operator=(const MCAudioEffectList& other) {
  if (this != &other) {
    // The copy is made first, then moved in; the move releases the old sets.
    MCAudioEffectList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

MCAudioEffectList::MCAudioEffectList(MCAudioEffectList&& other) noexcept
    : entries_(std::move(other.entries_)) {
  // The source is emptied so its destructor releases nothing it handed over.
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

void MCAudioEffectList::Append(int type, QAE::IAEArg* arg) { entries_.push_back(Entry{type, arg}); }

void MCAudioEffectList::Prepend(int type, QAE::IAEArg* arg) {
  // Inserted at the front, as ConfigureFilter does with its down-mix.
  entries_.insert(entries_.begin(), Entry{type, arg});
}

void MCAudioEffectList::Clear() {
  for (Entry& e : entries_) QAE::__releaseArg(&e.arg);
  entries_.clear();
}

bool MCAudioEffectList::Contains(int type) const {
  return std::any_of(entries_.begin(), entries_.end(), [type](const Entry& e) { return e.type == type; });
}
