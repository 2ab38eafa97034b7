// The image module's item list: replacing, erasing and renumbering, defaults for missing keys
// and positions, shared progress values, and an import thread adding while the UI thread reads
// (run under ThreadSanitizer with -DQX_SANITIZE=thread).
#include "modules/image_compress/img_item_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

// The name is the text after the last '/' and the extension the text after the last '.'. When
// there is no '/', rfind gives npos, npos + 1 wraps to 0, and the whole path becomes the name.
CiImgItem Item(const std::wstring& path, std::int32_t progress = 0) {
  CiImgItem item;
  item.path = path;
  item.name = path.substr(path.rfind(L'/') + 1);
  item.extension = path.substr(path.rfind(L'.') + 1);
  item.progress->store(progress);
  return item;
}

// Three items: /a/0.jpg, /a/1.png, /a/2.bmp.
void Fill(CiImgItemList& list) {
  // The items are added in this order, so their keys sit at positions 0, 1 and 2.
  for (const wchar_t* p : {L"/a/0.jpg", L"/a/1.png", L"/a/2.bmp"}) list.AddOrUpdate(Item(p));
}

}  // namespace

// Each case runs on a fresh list holding the three items, so no case sees another case's changes.
TEST(CiImgItemList, Operations) {
  struct Case {
    const char* name;
    std::function<void(CiImgItemList&)> run;
  } cases[] = {
      {"adding a listed path replaces the item in place with its new progress",
       [](CiImgItemList& l) {
         CiImgItem before = l.GetAt(1);
         CiImgItem again = Item(L"/a/1.png", 42);
         again.sizeText = L"9.00KB";
         l.AddOrUpdate(again);
         EXPECT_EQ(l.GetCount(), 3u);
         EXPECT_EQ(l.Find(L"/a/1.png"), 1);
         EXPECT_EQ(l.GetAt(1).sizeText, L"9.00KB");
         EXPECT_EQ(l.GetAt(1).progress->load(), 42);
         // The replacement brought its own progress value, so the copy taken before it still holds
         // the old one, and writing to that copy no longer reaches the list.
         before.progress->store(7);
         EXPECT_EQ(l.GetAt(1).progress->load(), 42) << "the old value is no longer the stored item's";
       }},
      {"erasing position 1 renumbers the keys behind it",
       [](CiImgItemList& l) {
         EXPECT_TRUE(l.RemoveAt(1));
         EXPECT_EQ(l.GetCount(), 2u);
         EXPECT_EQ(l.Find(L"/a/0.jpg"), 0);
         EXPECT_EQ(l.Find(L"/a/2.bmp"), 1);
         EXPECT_EQ(l.Find(L"/a/1.png"), -1);
         EXPECT_EQ(l.GetAt(1).path, L"/a/2.bmp");
         // On a two-item list, position 2 is out of range, yet RemoveAt still answers true and
         // leaves the count at 2.
         EXPECT_TRUE(l.RemoveAt(2)) << "out of range";
         EXPECT_EQ(l.GetCount(), 2u);
       }},
      {"positions and keys that are missing give defaults and change nothing",
       [](CiImgItemList& l) {
         const CiImgItem none = l.GetAt(3);
         EXPECT_TRUE(none.path.empty());
         EXPECT_EQ(none.state, kImgItemWaiting);
         EXPECT_EQ(none.buttonMode, kImgButtonStart);
         EXPECT_TRUE(l.Get(L"/a/missing.jpg").path.empty());
         // A missing key or position gives -2 from the button-mode setters, -1 from the
         // output-size setters and 0 from TakeProgress.
         EXPECT_EQ(l.SetButtonModeByKey(L"/a/missing.jpg", 0), -2);
         EXPECT_EQ(l.SetButtonModeAt(3, 0), -2);
         EXPECT_EQ(l.SetOutputSizeByKey(L"/a/missing.jpg", 5), -1);
         EXPECT_EQ(l.ResetOutputSizeAt(3), -1);
         EXPECT_EQ(l.TakeProgressAt(3), 0);
         l.SetStateByKey(L"/A/0.jpg", kImgItemDone);  // keys are case-sensitive
         // None of the calls above, including the state set through a differently cased key, may
         // have changed any of the three items.
         for (std::uint64_t i = 0; i < 3; ++i) {
           EXPECT_EQ(l.GetAt(i).state, kImgItemWaiting);
           EXPECT_EQ(l.GetAt(i).buttonMode, kImgButtonStart);
           EXPECT_EQ(l.GetAt(i).outputSize, 0);
         }
       }},
      {"setters change one field and answer the value before",
       [](CiImgItemList& l) {
         // Each setter returns the value it replaced. The first call returns Start, and the second
         // returns the Rerun that the first call set.
         EXPECT_EQ(l.SetButtonModeByKey(L"/a/2.bmp", kImgButtonRerun), kImgButtonStart);
         EXPECT_EQ(l.SetButtonModeAt(2, kImgButtonCancel), kImgButtonRerun);
         EXPECT_EQ(l.SetOutputSizeByKey(L"/a/0.jpg", 1536), 0);
         // The size text is 1536 / 1024 = 1.5 KB. After the reset, the text for 0 bytes reads "0.0
         // B".
         EXPECT_EQ(l.GetAt(0).outputSizeText, L"1.5 KB");
         EXPECT_EQ(l.ResetOutputSizeAt(0), 1536);
         EXPECT_EQ(l.GetAt(0).outputSizeText, L"0.0 B");
         l.GetAt(1).progress->store(64);
         // TakeProgress returns the stored value and leaves 0 behind.
         EXPECT_EQ(l.TakeProgressByKey(L"/a/1.png"), 64);
         EXPECT_EQ(l.GetAt(1).progress->load(), 0);
         l.SetErrorByKey(L"/a/1.png", 3, L"broken");
         l.SetOutputPathByKey(L"/a/1.png", L"/out/1.png");
         // ResetStateAt only moves the state to queued: the error code, error text and output path
         // set just before all survive.
         l.ResetStateAt(1);
         const CiImgItem one = l.Get(L"/a/1.png");
         EXPECT_EQ(one.errorCode, 3);
         EXPECT_EQ(one.errorText, L"broken");
         EXPECT_EQ(one.outputPath, L"/out/1.png");
         EXPECT_EQ(one.state, kImgItemQueued);
       }},
      {"queuing clears what an earlier run left",
       [](CiImgItemList& l) {
         l.SetErrorByKey(L"/a/0.jpg", 3, L"broken");
         l.SetOutputSizeByKey(L"/a/0.jpg", 99);
         l.GetAt(0).progress->store(100);
         // QueueAt returns the item as it stands after queuing. A position past the end gives a
         // default item with an empty path.
         const CiImgItem queued = l.QueueAt(0);
         EXPECT_EQ(queued.state, kImgItemQueued);
         EXPECT_EQ(queued.buttonMode, kImgButtonCancel);
         EXPECT_EQ(queued.errorCode, 0);
         EXPECT_TRUE(queued.errorText.empty());
         EXPECT_EQ(queued.outputSize, 0);
         EXPECT_EQ(queued.progress->load(), 0);
         EXPECT_TRUE(l.QueueAt(3).path.empty());
       }},
      {"copies share the progress value",
       [](CiImgItemList& l) {
         const CiImgItem copy = l.GetAt(2);
         // The stored item and the copy share one progress value, so a store through Get shows up
         // in the earlier copy.
         l.Get(L"/a/2.bmp").progress->store(55);
         EXPECT_EQ(copy.progress->load(), 55);
         CiImgItem assigned;
         assigned = copy;
         EXPECT_EQ(assigned.progress, copy.progress);
       }},
      {"removing everything",
       [](CiImgItemList& l) {
         // RemoveAll also drops the keys, so the next item added takes position 0 again.
         l.RemoveAll();
         EXPECT_EQ(l.GetCount(), 0u);
         EXPECT_EQ(l.Find(L"/a/0.jpg"), -1);
         l.AddOrUpdate(Item(L"/a/9.jpg"));
         EXPECT_EQ(l.Find(L"/a/9.jpg"), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CiImgItemList list;
    Fill(list);
    c.run(list);
  }
}

TEST(CiImgItemList, AnImportThreadAddsWhileTheUiThreadReadsAndChanges) {
  CiImgItemList list;
  constexpr int kCount = 3000;
  std::atomic<bool> done{false};
  std::thread import([&] {
    for (int i = 0; i < kCount; ++i) {
      const std::wstring path = L"/photos/p" + std::to_wstring(i) + L".jpg";
      // The Find check before adding keeps a path from being replaced. Every path here is new, so
      // each one is appended.
      if (list.Find(path) < 0) list.AddOrUpdate(Item(path));
    }
    done = true;
  });
  // The UI thread: rows drawn from copies, results recorded, progress read from the copies.
  std::uint64_t reads = 0;
  // The loop runs until the import has finished and at least one item has been read. The second
  // condition covers an import that finishes before the first pass.
  while (!done || reads == 0) {
    const std::size_t count = list.GetCount();
    // The count is read once per pass, so rows appended during a pass wait for the next one. A
    // step of 97 visits a sample of the rows.
    for (std::size_t i = 0; i < count; i += 97) {
      const CiImgItem copy = list.GetAt(i);
      // Adding only appends, so a copy's key must still map to the position it was read from, even
      // while the other thread is adding.
      ASSERT_EQ(list.Find(copy.path), static_cast<std::int64_t>(i));
      list.SetStateByKey(copy.path, kImgItemDone);
      list.SetOutputSizeByKey(copy.path, 1024);
      // This writes the shared progress value from the UI thread while the import thread keeps
      // adding items.
      copy.progress->fetch_add(1);
      ++reads;
    }
  }
  import.join();
  ASSERT_EQ(list.GetCount(), static_cast<std::size_t>(kCount));
  // With 3000 distinct paths, each one ends at the position of its number.
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(list.Find(L"/photos/p" + std::to_wstring(i) + L".jpg"), i);
}
