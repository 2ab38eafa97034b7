// Batches of real images through the back end and its pool: every mode, the items, counters,
// usage events and outputs they leave, where outputs go, the summary and the output it opens,
// and what happens when a batch or a row is started, cancelled or re-run while work runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <set>

#include "core/file_util.h"
#include "core/safe_output.h"
#include "platform/win32/shellapi.h"
#include "tests/modules/image_compress/bll_fixture.h"

using namespace imgtest;

namespace {

// Every file below a folder (relative names), sorted.
std::set<std::string> FilesBelow(const fs::path& folder) {
  // Collects into a sorted set so comparisons ignore the order the directory walk yields; every
  // entry that is not a directory counts, links and work files included.
  std::set<std::string> names;
  // The error_code overload keeps a missing or unreadable folder from throwing: the iterator
  // starts at its end and the result is simply empty.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (!e.is_directory()) names.insert(fs::relative(e.path(), folder).string());
  return names;
}

// Reads a whole file into a string so sources and outputs can be compared byte for byte.
std::string Bytes(const fs::path& p) { return qxtest::ReadFile(p); }

}  // namespace

// Adds one helper over the back-end fixture: running a batch and checking every row's finished
// state in one place.
class ImgBatchTest : public ImgBackEndTest {
 protected:
  // A batch over the files in the current settings, beside the sources: for every row, its
  // output (checked to exist), with the sources checked byte-identical afterwards.
  std::vector<fs::path> RunAndCollect(const std::vector<fs::path>& sources) {
    // Sources are read before the run so that afterwards each can be checked to be unchanged by
    // its own conversion.
    std::vector<std::string> before;
    for (const auto& s : sources) before.push_back(Bytes(s));
    RunBatch();
    std::vector<fs::path> outputs;
    // Row i is taken to be sources[i], so callers must list the sources in the order they were
    // added, with no other rows in the table.
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const CiImgItem item = ItemAt(i);
      EXPECT_EQ(item.state, kImgItemDone) << sources[i];
      EXPECT_EQ(item.buttonMode, kImgButtonRerun);
      EXPECT_EQ(item.errorCode, 0);
      EXPECT_EQ(item.progress->load(), 100);
      const fs::path out = P(item.outputPath);
      EXPECT_TRUE(fs::is_regular_file(out)) << out;
      // The guard keeps fs::file_size from throwing on a missing output, which would end the test
      // instead of reporting the failed expectation above.
      if (fs::is_regular_file(out)) {
        EXPECT_EQ(item.outputSize, static_cast<std::int64_t>(fs::file_size(out)));
      }
      EXPECT_EQ(Bytes(sources[i]), before[i]) << "the source is untouched";
      outputs.push_back(out);
    }
    return outputs;
  }
};

TEST_F(ImgBatchTest, FastModeAtItsThreeLevels) {
  const fs::path src = qxtest::MakePhoto(dir_ / "in" / "photo.jpg", 640, 480, 7, "JPEG", 95);
  Add({src});
  std::vector<std::uintmax_t> sizes;
  // The levels run out of numeric order so that the recorded sizes follow quality: level 1 gives
  // 21, level 0 gives 35, level 2 gives 49, and the sizes must then rise strictly.
  for (int level : {1, 0, 2}) {  // quality 21, 35, 49
    SCOPED_TRACE(level);
    bll_->Settings().working.fast_quality = level;
    const fs::path out = RunAndCollect({src})[0];
    EXPECT_EQ(bll_->TaskMgr().currentOptions.quality, level == 1 ? 21 : level == 0 ? 35 : 49);
    const Magick::Image image = qxtest::LoadImage(out);
    EXPECT_EQ(image.magick(), "JPEG");
    EXPECT_EQ(image.columns(), 640u);
    sizes.push_back(fs::file_size(out));
    // Removing each output leaves the folder as it was before the run, so every level writes under
    // the same free name.
    fs::remove(out);
    EXPECT_EQ(boxes_.seen.back(), "success");
  }
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_LT(sizes[1], sizes[2]);
  EXPECT_EQ(page_.statusText, L"批量压缩");
  // No busy notice is posted: a batch that runs to its end posts nothing under that code.
  EXPECT_EQ(main_.Count("1035"), 0);
}

TEST_F(ImgBatchTest, RatioPixelAndSizeModes) {
  // An odd size checks rounding at ratio 0.5: 3001 by 2001 halves to 1500.5 by 1000.5, and the
  // check expects 1500 by 1000, the fractions dropped.
  const fs::path big = qxtest::MakePhoto(dir_ / "in" / "big.jpg", 3001, 2001, 1, "JPEG", 90);
  const fs::path detailed = qxtest::MakePhoto(dir_ / "in" / "detailed.jpg", 1600, 1200, 2, "JPEG", 95);
  // The size mode only has work to do when the source is larger than the 200 KB target (204800
  // bytes); otherwise the check would pass without any compression.
  ASSERT_GT(fs::file_size(detailed), 204800u);
  struct Case {
    const char* name;
    int mode;
    fs::path source;
    std::function<void(const fs::path&)> check;
  } cases[] = {
      {"ratio 50", 1, big,
       [](const fs::path& out) {
         const Magick::Image image = qxtest::LoadImage(out);
         EXPECT_EQ(image.columns(), 1500u);
         EXPECT_EQ(image.rows(), 1000u);
       }},
      {"800 by 600", 2, big,
       [](const fs::path& out) {
         const Magick::Image image = qxtest::LoadImage(out);
         EXPECT_EQ(image.columns(), 800u);
         EXPECT_EQ(image.rows(), 600u);
       }},
      {"200 KB target", 3, detailed,
       [](const fs::path& out) {
         EXPECT_LE(fs::file_size(out), 204800u);
         EXPECT_EQ(qxtest::LoadImage(out).magick(), "JPEG");
       }},
  };
  // Ratio and pixel targets are set once for every case; each case switches only the mode.
  CiFileArgCmps& s = bll_->Settings();
  s.SetRatioSize(0.5);
  s.SetPixelWidth(800);
  s.SetPixelHeight(600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the table keeps exactly one row per case, which RunAndCollect needs to match rows
    // to sources.
    bll_->Items().RemoveAll();
    Add({c.source});
    s.working.mode = c.mode;
    const fs::path out = RunAndCollect({c.source})[0];
    c.check(out);
    fs::remove(out);
  }
}

TEST_F(ImgBatchTest, ItemsCountersUsageEventsAndNothingStray) {
  const fs::path in = dir_ / "in";
  const fs::path jpg = qxtest::MakePhoto(in / "a.jpg", 320, 240, 1);
  const fs::path png = qxtest::MakeAlphaPng(in / "b.PNG");
  const fs::path bmp = qxtest::MakePhoto(in / "c.bmp", 64, 48, 3, "BMP");
  const fs::path gone = qxtest::MakePhoto(in / "d.gif", 64, 48, 4, "GIF");
  Add({jpg, png, bmp, gone});
  // The GIF was analysed and listed while it existed; deleting it now makes its conversion fail,
  // giving one failure among four rows.
  fs::remove(gone);  // analysed, then gone: its conversion fails
  // Snapshot of the image library's cache, so leftovers the batch leaves there can be detected.
  const std::set<std::string> cacheBefore = FilesBelow(P(CiImgTaskMgr::CacheFolder()));
  // Answer 2 closes the summary box without opening an output.
  boxes_.Answer(2);

  RunBatch();
  ASSERT_EQ(boxes_.seen.size(), 1u);
  EXPECT_EQ(boxes_.seen[0], "errors 2: 导出完成！成功3个，失败1个，失败原因如下 [文件压缩失败]");
  // Beside the sources; a name that is taken (the source itself) gets "_0"; b.PNG stays a PNG.
  const char* const expected[] = {"a_0.jpg", "b.png", "c_0.bmp"};
  // a.jpg collides with its own source name and gets "_0"; b.PNG becomes b.png, a different name
  // on a case-sensitive file system, so it needs no suffix.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(P(ItemAt(i).outputPath), in / expected[i]);
    EXPECT_EQ(ItemAt(i).outputSizeText, FormatFileSize(fs::file_size(in / expected[i])).ToStd());
  }
  // The PNG keeps its transparency instead of becoming a JPG on white.
  Magick::Image alpha = qxtest::LoadImage(in / "b.png");
  EXPECT_TRUE(alpha.matte());
  const CiImgItem failed = ItemAt(3);
  EXPECT_EQ(failed.state, kImgItemFailed);
  EXPECT_EQ(failed.buttonMode, kImgButtonRerun);
  EXPECT_EQ(failed.errorCode, 3);
  EXPECT_FALSE(failed.errorText.empty());
  EXPECT_EQ(failed.outputSize, 0);
  // The batch counters must already be zero once the summary has been shown.
  EXPECT_EQ(bll_->BatchResult().succeeded + bll_->BatchResult().failed, 0) << "cleared after the summary";

  // One usage event per row, the failed row included.
  const auto events = RecordedStatEvents();
  ASSERT_EQ(events.size(), 4u);
  // Events are keyed by source extension; the four rows have four different extensions, so each
  // row keeps its own entry.
  std::map<std::wstring, std::map<std::wstring, std::wstring>> byExtension;
  for (const auto& e : events) {
    EXPECT_EQ(e.window, L"MainWnd");
    EXPECT_EQ(e.button, L"<开始转换>按钮");
    EXPECT_EQ(e.type, L"click");
    EXPECT_EQ(e.parameters.at(L"function_module"), L"Image_compression");
    EXPECT_EQ(e.parameters.at(L"export_format"), L"keepfmt");
    byExtension[e.parameters.at(L"material_phonology")] = e.parameters;
  }
  EXPECT_EQ(byExtension[L"png"].at(L"result"), L"1");
  EXPECT_EQ(byExtension[L"png"].at(L"cause"), L"");
  EXPECT_EQ(byExtension[L"gif"].at(L"result"), L"0");
  // A failure's cause is its error code, a space, then the row's error text: here "3 " followed by
  // the text.
  EXPECT_EQ(byExtension[L"gif"].at(L"cause"), L"3 " + failed.errorText);

  // Nothing but the sources and the outputs; the image library left nothing in its cache.
  EXPECT_EQ(FilesBelow(in), (std::set<std::string>{"a.jpg", "a_0.jpg", "b.PNG", "b.png", "c.bmp", "c_0.bmp"}));
  EXPECT_EQ(FilesBelow(P(CiImgTaskMgr::CacheFolder())), cacheBefore);
  // One conversion result reached the main window for every row, failure included.
  EXPECT_EQ(main_.results, 4);
  EXPECT_FALSE(bll_->HasFlags(CiBllMain::kFlagBatch));
}

TEST_F(ImgBatchTest, OutputsIntoAChosenFolderWithTheProductSubFolder) {
  const fs::path a = qxtest::MakePhoto(dir_ / "one" / "same.jpg", 120, 90, 1);
  const fs::path b = qxtest::MakePhoto(dir_ / "two" / "same.jpg", 120, 90, 2);
  const fs::path c = qxtest::MakePhoto(dir_ / "two" / "other.jpg", 120, 90, 3);
  Add({a, b, c});
  // With this global flag set, outputs go into the product sub-folder rather than straight into
  // the target folder; it is process-wide, so it is reset at the end of the test.
  GlobalSetting::Instance().doneCreatDir = true;
  const fs::path out = dir_ / "out folder";
  // Output type 1 writes into the chosen folder; the trailing slash matches how SetUp gives the
  // folder.
  bll_->Settings().working.outputType = 1;
  bll_->Settings().working.dir = W(out) + L"/";
  bll_->Settings().SetOutputFormat(L"png");
  RunAndCollect({a, b, c});
  const fs::path product = out / "Tamblevort PDF File Compressor";
  // Both same.jpg sources land in one folder: the second output finds same.png taken and becomes
  // same_0.png.
  EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"Tamblevort PDF File Compressor/other.png",
                                                    "Tamblevort PDF File Compressor/same.png",
                                                    "Tamblevort PDF File Compressor/same_0.png"}));
  EXPECT_NE(Bytes(product / "same.png"), Bytes(product / "same_0.png")) << "two outputs, not one overwritten";
  // No prompt was scripted or needed, since the fake drives report plenty of space and the folder
  // exists.
  EXPECT_TRUE(prompts_.asked.empty()) << "the folder was usable";
  EXPECT_EQ(main_.Count("1232 1"), 0);

  // Beside the sources, with the sub-folder.
  bll_->Settings().working.outputType = 0;
  // Output type 0 writes beside each source, again inside a product sub-folder, so folder "one"
  // gains exactly one output.
  RunAndCollect({a, b, c});
  EXPECT_EQ(FilesBelow(dir_ / "one"), (std::set<std::string>{"same.jpg", "Tamblevort PDF File Compressor/same.png"}));
  GlobalSetting::Instance().doneCreatDir = false;
}

TEST_F(ImgBatchTest, SummaryFollowsTheTableAndOpensTheFirstOutput) {
  // Row 0 has no output, row 1 has one.
  const fs::path out = qxtest::MakePhoto(dir_ / "out.jpg", 16, 16);
  // Rows are added directly, without analysis; only the second has an output path, which is what
  // the summary opens when it opens anything.
  CiImgItem none, done;
  none.path = L"/nowhere/a.jpg";
  done.path = L"/nowhere/b.jpg";
  done.outputPath = W(out);
  bll_->Items().AddOrUpdate(none);
  bll_->Items().AddOrUpdate(done);
  struct Case {
    int s, f, c;
    // Answer 1 opens the first output, while 2 and 8 (closed) do not, as the expected opens in the
    // table show.
    INT_PTR answer;
    const char* box;  // empty: no summary
    bool opens;
  } cases[] = {
      {0, 0, 0, 1, "", false},
      {2, 1, 0, 1, "errors 2: 导出完成！成功2个，失败1个，失败原因如下 [文件压缩失败]", true},
      {2, 1, 3, 2, "errors 2: 导出完成！成功2个，失败1个，用户取消3个，失败原因如下 [文件压缩失败] [用户取消]", false},
      {1, 0, 0, 1, "success", true},
      {1, 0, 2, 8, "success", false},
      {0, 2, 0, 1, "errors 1: 导出失败，失败原因如下 [文件压缩失败]", false},
      {0, 0, 2, 1, "", false},
      {0, 3, 1, 1, "", false},
  };
  // Each case fills the batch counters, calls the finish handler as the pool's idle notice would,
  // and checks the box text and whether an output is shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " " << c.f << " " << c.c);
    // A fresh recorder per case, so each case sees only its own open requests.
    ShellOpenRecorder opened;
    CBatchResult& r = bll_->BatchResult();
    for (int i = 0; i < c.s; ++i) r.AddSuccess(L"/nowhere/s" + std::to_wstring(i));
    for (int i = 0; i < c.f; ++i) r.AddFailed(L"/nowhere/f" + std::to_wstring(i), L"文件压缩失败");
    for (int i = 0; i < c.c; ++i) r.AddCancelled(L"/nowhere/c" + std::to_wstring(i));
    boxes_.seen.clear();
    boxes_.Answer(c.answer);
    // The converting flag is set as it is during a run; the finish handler must clear it.
    bll_->AddFlags(CiBllMain::kFlagConverting);
    EXPECT_EQ(bll_->OnConvertFinished(), 1);
    // Handles what the finish handler posted, so the box opens and is answered before the checks.
    qxtest::Pump();
    EXPECT_EQ(boxes_.seen, std::string(c.box).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    // With no box, the queued answer went unused; it is dropped so the next case's box gets its
    // own answer.
    if (std::string(c.box).empty()) boxes_.answers.clear();
    ASSERT_EQ(opened.Requests().size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(opened.Requests()[0].kind, ShellOpenRequest::Kind::ShowItem);
      EXPECT_EQ(opened.Requests()[0].target, W(out));
    }
    EXPECT_FALSE(Converting());
    // The counters are cleared only when there was something to summarise; the cleared check is
    // skipped for an empty result.
    const bool cleared = c.s + c.f + c.c > 0;
    if (cleared) {
      EXPECT_EQ(r.succeeded + r.failed + r.cancelled, 0);
    }
    // Clearing here keeps counts from one case out of the next, whatever the handler did.
    r.Clear();
  }
  // No output to show: the toast.
  fs::remove(out);
  bll_->BatchResult().AddSuccess(L"/nowhere/b.jpg");
  boxes_.Answer(1);
  ShellOpenRecorder opened;
  bll_->OnConvertFinished();
  EXPECT_TRUE(opened.Requests().empty());
  EXPECT_EQ(ToastText(), "文件不存在：文件可能被删除/重命名/被移动到其他路径");
}

TEST_F(ImgBatchTest, AFailedRowThatSucceedsOnARerunIsTheFirstOutput) {
  const fs::path a = qxtest::MakePhoto(dir_ / "a.jpg", 64, 48, 1);
  const fs::path b = qxtest::MakePhoto(dir_ / "b.jpg", 64, 48, 2);
  Add({a, b});
  const std::string aBytes = Bytes(a);
  // The source's bytes are kept and the file deleted, so the first batch fails on row 0 and the
  // file can be restored later.
  fs::remove(a);
  // Answer 2 closes the failure summary without opening anything.
  boxes_.Answer(2);
  RunBatch();
  ASSERT_EQ(ItemAt(0).state, kImgItemFailed);

  qxtest::WriteBytes(a, aBytes.data(), aBytes.size());
  // Re-running returns the row's new button mode: the row is queued, so its button becomes cancel.
  EXPECT_EQ(bll_->RerunItem(0, W(a), kImgButtonRerun), kImgButtonCancel);
  EXPECT_TRUE(Converting());
  EXPECT_FALSE(bll_->HasFlags(CiBllMain::kFlagBatch));
  EXPECT_EQ(page_.statusText, L"批量压缩") << "a row's run leaves the caption";
  EXPECT_EQ(ItemAt(0).errorCode, 0) << "queued again: the old error is gone";
  ShellOpenRecorder opened;
  std::string counted;
  // The counters are cleared once the summary is done, so they are captured at the moment the box
  // is seen.
  boxes_.onBox = [&] {
    const CBatchResult& r = bll_->BatchResult();
    counted = std::to_string(r.succeeded) + " " + std::to_string(r.failed) + " " + std::to_string(r.cancelled);
  };
  boxes_.Answer(1);
  ASSERT_TRUE(PumpUntil([&] { return !Converting() && bll_->TaskMgr().IsIdle(); }));
  qxtest::Pump();
  EXPECT_EQ(boxes_.seen.back(), "success");
  EXPECT_EQ(counted, "1 0 0") << "the summary counts that row alone";
  EXPECT_EQ(ItemAt(0).state, kImgItemDone);
  ASSERT_EQ(opened.Requests().size(), 1u);
  // Only row 0 ran, so the output opened is row 0's, not row 1's from the earlier batch.
  EXPECT_EQ(opened.Requests()[0].target, ItemAt(0).outputPath);
}

TEST_F(ImgBatchTest, StartDuringABatchCancelsEverything) {
  std::vector<fs::path> files;
  // Large images with different seeds keep each conversion long enough for a cancel to catch most
  // rows still queued.
  for (int i = 0; i < 6; ++i) files.push_back(qxtest::MakePhoto(dir_ / ("p" + std::to_string(i) + ".jpg"), 1200, 900, i));
  Add(files);
  // One worker runs rows one at a time, so when the first result arrives at most one other row has
  // started.
  bll_->TaskMgr().SetWorkerLimit(1);
  ASSERT_EQ(bll_->StartBatch(), 1);
  // While a batch runs the start button's caption reads as cancel.
  EXPECT_EQ(page_.statusText, L"取消压缩");
  for (std::uint64_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ItemAt(i).state, kImgItemQueued);
    EXPECT_EQ(ItemAt(i).buttonMode, kImgButtonCancel);
  }
  // Waits for the first result so the cancel lands mid-batch.
  ASSERT_TRUE(PumpUntil([&] { return main_.results > 0; }));
  int successes = 0, cancels = 0;
  // With no answers queued, the summary is closed (8), so nothing is opened.
  boxes_.answers.clear();
  EXPECT_EQ(bll_->StartBatch(), 1);  // the start button again: cancel
  qxtest::Pump();  // what was posted
  // The cancel shows the busy notice exactly once.
  EXPECT_EQ(main_.Count("1035"), 1);
  ASSERT_TRUE(PumpUntil([&] { return !Converting() && bll_->TaskMgr().IsIdle(); }));
  qxtest::Pump();
  for (std::uint64_t i = 0; i < files.size(); ++i) {
    const CiImgItem item = ItemAt(i);
    if (item.state == kImgItemDone) {
      ++successes;
      EXPECT_EQ(item.buttonMode, kImgButtonRerun);
    } else {
      ++cancels;
      EXPECT_EQ(item.state, kImgItemWaiting);
      EXPECT_EQ(item.buttonMode, kImgButtonStart);
      EXPECT_EQ(item.outputSize, 0);
      EXPECT_EQ(item.progress->load(), 0);
    }
  }
  EXPECT_GE(successes, 1);
  // With six rows and one worker, at most two have started when the cancel arrives, so at least
  // four never ran.
  EXPECT_GE(cancels, 4) << "queued rows never ran";
  // Cancelled rows report a result too, so every row gives exactly one.
  EXPECT_EQ(main_.results, static_cast<int>(files.size())) << "one result per row";
  EXPECT_EQ(boxes_.seen, std::vector<std::string>{"success"}) << "successes and cancellations, no failure";
  EXPECT_EQ(main_.Count("1036"), 1);
  EXPECT_EQ(page_.statusText, L"批量压缩");
  // No output of a cancelled row stays; the sources do.
  std::size_t outputs = 0;
  // Sources are named p0.jpg to p5.jpg, without an underscore, while outputs get "_0"; counting
  // names with an underscore counts the outputs left.
  for (const auto& e : fs::directory_iterator(dir_.path())) outputs += e.path().filename().string().find('_') != std::string::npos;
  EXPECT_EQ(outputs, static_cast<std::size_t>(successes));
}

TEST_F(ImgBatchTest, ARowsCancelAndAStartWhileOneRowReruns) {
  std::vector<fs::path> files;
  for (int i = 0; i < 3; ++i) files.push_back(qxtest::MakePhoto(dir_ / ("r" + std::to_string(i) + ".jpg"), 1600, 1200, i));
  Add(files);
  // With no workers the row's task stays queued, so the row can be cancelled before it runs.
  bll_->TaskMgr().SetWorkerLimit(0);  // the row's task stays queued until let go
  EXPECT_EQ(bll_->RerunItem(0, W(files[0]), kImgButtonStart), kImgButtonCancel);
  EXPECT_TRUE(bll_->TaskMgr().HasConvertTask(W(files[0])));
  // Starting a row whose task is already listed leaves it as it is and returns start, the mode
  // passed in.
  EXPECT_EQ(bll_->RerunItem(0, W(files[0]), kImgButtonStart), kImgButtonStart) << "a start on a listed row does nothing";
  // Row 7 does not exist; the mode passed in comes back unchanged.
  EXPECT_EQ(bll_->RerunItem(7, W(files[0]), kImgButtonRerun), kImgButtonRerun) << "no such row";

  // The row's cancel: 1035 at once, 1036 a second later, the row back to idle.
  const auto cancelAt = std::chrono::steady_clock::now();
  EXPECT_EQ(bll_->RerunItem(0, W(files[0]), kImgButtonCancel), kImgButtonStart);
  EXPECT_EQ(ItemAt(0).state, kImgItemWaiting);
  EXPECT_EQ(ItemAt(0).buttonMode, kImgButtonStart);
  qxtest::Pump();  // what was posted
  EXPECT_EQ(main_.Count("1035"), 1);
  EXPECT_EQ(main_.Count("1036"), 0);
  ASSERT_TRUE(PumpUntil([&] { return main_.Count("1036") == 1; }, 10000));
  // The hide notice follows the cancel by about a second; 900 ms allows for timer slack.
  EXPECT_GE(std::chrono::steady_clock::now() - cancelAt, std::chrono::milliseconds(900));
  // With no worker, the pool never posts its idle notice, so the converting flag is cleared by
  // hand before the next run.
  bll_->RemoveFlags(CiBllMain::kFlagConverting);  // the pool had no worker to say it is idle

  // A start while one row re-runs: every row is queued again; the row keeps its one task,
  // since a task name that is listed is not queued again.
  ASSERT_EQ(bll_->RerunItem(0, W(files[0]), kImgButtonRerun), kImgButtonCancel);
  EXPECT_FALSE(bll_->HasFlags(CiBllMain::kFlagBatch));
  // One worker lets the queued row and the batch run to their end.
  bll_->TaskMgr().SetWorkerLimit(1);
  boxes_.Answer(2);
  RunBatch();
  // One result came from the cancelled row earlier, then one for each of the three rows; the
  // re-run row was not queued twice.
  EXPECT_EQ(main_.results, 1 + 3) << "the cancelled row, then one result for every row";
  for (std::uint64_t i = 0; i < files.size(); ++i) EXPECT_EQ(ItemAt(i).state, kImgItemDone);
  EXPECT_EQ(boxes_.seen, std::vector<std::string>{"success"});
  EXPECT_EQ(page_.statusText, L"批量压缩");
}

TEST_F(ImgBatchTest, OutputsGoThroughTheSafeOutputs) {
  const fs::path in = dir_ / "in";
  const fs::path secret = qxtest::MakePhoto(in / "secret.jpg", 64, 48, 1);
  const fs::path open = qxtest::MakePhoto(in / "open.jpg", 64, 48, 2);
  ::chmod(secret.c_str(), 0600);
  ::chmod(open.c_str(), 0644);
  // umask 022 keeps the 0644 expectation from being masked further; the old mask is restored after
  // the checks.
  const mode_t mask = ::umask(022);
  Add({secret, open});
  RunAndCollect({secret, open});
  struct stat st {};
  ASSERT_EQ(::stat(P(ItemAt(0).outputPath).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a private source gives a private output";
  ASSERT_EQ(::stat(P(ItemAt(1).outputPath).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::umask(mask);

  // A full disk: the row fails with the reason, and neither an output nor a work file stays.
  const std::set<std::string> before = FilesBelow(in);
  // Every output write now fails with ENOSPC, whatever its size.
  SetOutputWriteFaultForTest([](size_t) { return ENOSPC; });
  // Answer 8 closes the failure summary.
  boxes_.Answer(8);
  RunBatch();
  // The fault is removed before the checks, so later writes in the test behave normally.
  SetOutputWriteFaultForTest(nullptr);
  for (std::uint64_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ItemAt(i).state, kImgItemFailed);
    EXPECT_EQ(ItemAt(i).errorText, L"硬件(磁盘)存储空间不足");
    EXPECT_TRUE(ItemAt(i).outputPath.empty());
  }
  // Neither an output nor a work file stays beside the sources after the failed writes.
  EXPECT_EQ(FilesBelow(in), before);
  EXPECT_EQ(boxes_.seen.back(), "errors 1: 导出失败，失败原因如下 [文件压缩失败]");

  // A product sub-folder that is a link elsewhere is not written through: the rows fail with
  // the output-folder text and the folder it names stays empty.
  GlobalSetting::Instance().doneCreatDir = true;
  const fs::path victim = dir_ / "victim";
  fs::create_directories(victim);
  // The product sub-folder's name beside the sources is a link to another folder, which must stay
  // empty.
  fs::create_symlink(victim, in / "Tamblevort PDF File Compressor");
  // No answer is queued, so this summary is closed (8).
  RunBatch();
  EXPECT_EQ(ItemAt(0).errorText, L"当前路径下无法创建文件，请更换输出目录");
  EXPECT_TRUE(fs::is_empty(victim));

  // A product sub-folder the batch made and left empty (every row failed) goes at its end.
  fs::remove(in / "Tamblevort PDF File Compressor");
  const fs::path out = dir_ / "out";
  bll_->Settings().working.outputType = 1;
  bll_->Settings().working.dir = W(out) + L"/";
  // With the sources deleted every row fails, so the product sub-folder made in the chosen folder
  // stays empty.
  fs::remove(secret);
  fs::remove(open);
  RunBatch();
  EXPECT_EQ(ItemAt(0).state, kImgItemFailed);
  // The chosen folder itself remains; only the empty product sub-folder inside it is removed.
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_FALSE(fs::exists(out / "Tamblevort PDF File Compressor"));
  GlobalSetting::Instance().doneCreatDir = false;
}
