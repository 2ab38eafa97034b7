/*
 * Each setter takes the list's lock, finds the item by key or position, and hands the pointer to a
 * small helper that treats null as missing and returns the old value. QueueAt runs several of
 * these helpers under one lock, so a reader never sees a half-queued item. It returns a copy that
 * still shares the progress value.
 */
#include "modules/image_compress/img_item_list.h"

#include "core/file_util.h"

void CiImgItemList::AddOrUpdate(CiImgItem item) {
  // The key is copied before the item is moved, so the move cannot empty it.
  const std::wstring key = item.path;
  KTVector::AddOrUpdate(key, std::move(item));
}

// Callers hold the lock; a position at or past the count gives null.
CiImgItem* CiImgItemList::AtLockedOrNull(std::uint64_t pos) { return pos < CountLocked() ? &AtLocked(pos) : nullptr; }

CiImgItem* CiImgItemList::ByKeyLockedOrNull(const std::wstring& key) {
  const auto pos = FindLocked(key);
  return pos < 0 ? nullptr : &AtLocked(static_cast<std::uint64_t>(pos));
}

namespace {

// exchange returns the old value and leaves 0 in one atomic step, which every copy of the item and
// its task then see.
std::int32_t TakeProgress(CiImgItem* item) { return item ? item->progress->exchange(0) : 0; }

std::int32_t SwapButtonMode(CiImgItem* item, std::int32_t mode) {
  // -2 marks a miss, apart from the three button modes -1, 0 and 1.
  if (!item) return -2;
  const std::int32_t before = item->buttonMode;
  item->buttonMode = mode;
  return before;
}

std::int64_t SwapOutputSize(CiImgItem* item, std::int64_t bytes) {
  if (!item) return -1;
  const std::int64_t before = item->outputSize;
  item->outputSize = bytes;
  // The text is rebuilt from the new size each time, so the size and its text never disagree.
  item->outputSizeText = FormatFileSize(static_cast<ULONGLONG>(bytes)).ToStd();
  return before;
}

}  // namespace

std::int32_t CiImgItemList::TakeProgressByKey(const std::wstring& key) {
  std::lock_guard<std::mutex> lk(Mutex());
  return TakeProgress(ByKeyLockedOrNull(key));
}

std::int32_t CiImgItemList::TakeProgressAt(std::uint64_t pos) {
  std::lock_guard<std::mutex> lk(Mutex());
  return TakeProgress(AtLockedOrNull(pos));
}

std::int32_t CiImgItemList::SetButtonModeByKey(const std::wstring& key, std::int32_t mode) {
  std::lock_guard<std::mutex> lk(Mutex());
  return SwapButtonMode(ByKeyLockedOrNull(key), mode);
}

std::int32_t CiImgItemList::SetButtonModeAt(std::uint64_t pos, std::int32_t mode) {
  std::lock_guard<std::mutex> lk(Mutex());
  return SwapButtonMode(AtLockedOrNull(pos), mode);
}

void CiImgItemList::SetErrorByKey(const std::wstring& key, std::int32_t code, std::wstring text) {
  std::lock_guard<std::mutex> lk(Mutex());
  if (CiImgItem* item = ByKeyLockedOrNull(key)) {
    item->errorCode = code;
    item->errorText = std::move(text);
  }
}

void CiImgItemList::ResetStateAt(std::uint64_t pos) {
  std::lock_guard<std::mutex> lk(Mutex());
  // Only the state changes; progress, output size and the button stay as they were, unlike in
  // QueueAt.
  if (CiImgItem* item = AtLockedOrNull(pos)) item->state = kImgItemQueued;
}

void CiImgItemList::SetStateByKey(const std::wstring& key, std::int32_t state) {
  std::lock_guard<std::mutex> lk(Mutex());
  if (CiImgItem* item = ByKeyLockedOrNull(key)) item->state = state;
}

std::int64_t CiImgItemList::SetOutputSizeByKey(const std::wstring& key, std::int64_t bytes) {
  std::lock_guard<std::mutex> lk(Mutex());
  return SwapOutputSize(ByKeyLockedOrNull(key), bytes);
}

std::int64_t CiImgItemList::ResetOutputSizeAt(std::uint64_t pos) {
  std::lock_guard<std::mutex> lk(Mutex());
  return SwapOutputSize(AtLockedOrNull(pos), 0);
}

void CiImgItemList::SetOutputPathByKey(const std::wstring& key, std::wstring path) {
  std::lock_guard<std::mutex> lk(Mutex());
  if (CiImgItem* item = ByKeyLockedOrNull(key)) item->outputPath = std::move(path);
}

CiImgItem CiImgItemList::QueueAt(std::uint64_t pos) {
  std::lock_guard<std::mutex> lk(Mutex());
  CiImgItem* item = AtLockedOrNull(pos);
  if (!item) return CiImgItem();
  TakeProgress(item);
  SwapOutputSize(item, 0);
  item->state = kImgItemQueued;
  item->buttonMode = kImgButtonCancel;
  // A row that failed before and succeeds now must not keep the old error: the summary looks
  // for outputs of rows without one.
  item->errorCode = 0;
  item->errorText.clear();
  // The copy is taken after the resets, so it has progress 0 and the cancel button.
  return *item;
}
