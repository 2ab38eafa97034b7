// The image module's file list: one item per source image, keyed by its path, in the order the
// files were added (an item's position is its row). The import worker adds items while the UI
// thread reads and changes them; every access takes the list's one lock, readers work on
// copies. The one field outside the lock is the progress value, which every copy of an item
// shares with the conversion task that was given it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/kt_vector.h"

// Item states and row-button modes.
enum : std::int32_t {
  kImgItemWaiting = -2,
  kImgItemQueued = -1,  // queued or converting
  kImgItemFailed = 0,
  kImgItemDone = 1,
};
enum : std::int32_t {
  kImgButtonRerun = -1,
  kImgButtonCancel = 0,
  kImgButtonStart = 1,
};

struct CiImgItem {
  std::wstring path;            // the source image; the item's key
  std::wstring name;            // file name with extension
  std::wstring sizeText;        // as the analysis writes it ("1.50KB")
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::wstring resolutionText;  // "%d*%d"
  // Shared by every copy of the item and by its conversion task.
  std::shared_ptr<std::atomic<std::int32_t>> progress = std::make_shared<std::atomic<std::int32_t>>(0);
  std::int32_t state = kImgItemWaiting;
  std::int32_t buttonMode = kImgButtonStart;
  std::int64_t outputSize = 0;  // bytes; 0: no output
  std::wstring outputSizeText;  // FormatFileSize of outputSize
  std::int32_t errorCode = 0;
  std::wstring errorText;
  std::wstring outputPath;      // the last output file
  std::wstring extension;       // after the last '.' of the path, case kept
};

class CiImgItemList : public KTVector<std::wstring, CiImgItem> {
 public:
  using KTVector::AddOrUpdate;
  // Adds the item under its path, or replaces the listed item of that path in place.
  void AddOrUpdate(CiImgItem item);

  // Each setter locks, changes one item in place and unlocks; a missing key or a position out
  // of range changes nothing and gives the result named "missing".
  // The progress before, set to 0 (missing: 0).
  std::int32_t TakeProgressByKey(const std::wstring& key);
  std::int32_t TakeProgressAt(std::uint64_t pos);
  // The button mode before (missing: -2).
  std::int32_t SetButtonModeByKey(const std::wstring& key, std::int32_t mode);
  std::int32_t SetButtonModeAt(std::uint64_t pos, std::int32_t mode);
  void SetErrorByKey(const std::wstring& key, std::int32_t code, std::wstring text);
  // State -1 (queued).
  void ResetStateAt(std::uint64_t pos);
  void SetStateByKey(const std::wstring& key, std::int32_t state);
  // The output size before (missing: -1); the size text follows the size.
  std::int64_t SetOutputSizeByKey(const std::wstring& key, std::int64_t bytes);
  std::int64_t ResetOutputSizeAt(std::uint64_t pos);
  void SetOutputPathByKey(const std::wstring& key, std::wstring path);

  // An item as a batch or a re-run queues it: progress and output size 0, state -1, the
  // cancel button, and no error left from an earlier run. A copy of the item as it is then
  // (a default item when the position is out of range).
  CiImgItem QueueAt(std::uint64_t pos);

 private:
  // The item at the position or of the key, with the lock held; null when missing.
  CiImgItem* AtLockedOrNull(std::uint64_t pos);
  CiImgItem* ByKeyLockedOrNull(const std::wstring& key);
};
