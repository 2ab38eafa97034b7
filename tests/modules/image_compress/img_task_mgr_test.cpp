// The image task manager: the worker limit for a machine's thread count, which files it takes,
// the format a kept format becomes, task keys and their cancelling, and the analysis of good,
// broken and waiting files.
#include "modules/image_compress/img_task_mgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "modules/image_compress/convert_task.h"
#include "tests/modules/image_compress/img_data_home.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A task that only waits to be cancelled.
class IdleTask : public ITask {
 public:
  bool Run() override { return true; }
  // Counts calls so a test can show that cancelling passed this task by.
  bool Cancel() override {
    ++cancels;
    return true;
  }
  int cancels = 0;
};

// Find gives a signed position that is negative when the key is absent. The cast yields null for a
// task under that key that is not a CConvertTask.
std::shared_ptr<CConvertTask> ListedConvertTask(CiImgTaskMgr& mgr, const std::wstring& path) {
  const auto pos = mgr.Tasks().Find(CiImgTaskMgr::MakeTaskKey(path));
  return pos < 0 ? nullptr : std::dynamic_pointer_cast<CConvertTask>(mgr.Tasks().GetAt(static_cast<std::uint64_t>(pos)));
}

}  // namespace

TEST(CiImgTaskMgr, WorkerLimitIsHalfTheHardwareThreadsAtLeastOne) {
  // Half the thread count rounded down, but at least 1: 5 gives 2, 3 gives 1 and 0 gives 1.
  const std::pair<unsigned, std::int32_t> table[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 4}, {16, 8}};
  for (const auto& [threads, limit] : table) {
    CiImgTaskMgr mgr(threads);
    EXPECT_EQ(mgr.GetWorkerLimit(), limit) << threads << " hardware threads";
  }
  // Constructing the manager creates ModuleFolder.
  EXPECT_TRUE(fs::is_directory(qxtest::PathFromWide(CiImgTaskMgr::ModuleFolder()))) << "made by the construction";
}

TEST(CiImgTaskMgr, SupportedExtensions) {
  CiImgTaskMgr mgr(2);
  const std::pair<const wchar_t*, bool> table[] = {
      {L"/p/photo.JPG", true}, {L"/p/photo.jpeg", true}, {L"/p/photo.png64", true}, {L"/p/photo.HEIC", true},
      {L"/p/photo", false},    {L"/p/photo.", false},    {L"/p.d/photo", false},     {L"/p/photo.brf", false},
      {L"/p/photo.pdf", false},
  };
  // Matching ignores case (JPG, HEIC). A name ending in a dot, or a dot only in a folder name,
  // gives no extension.
  for (const auto& [path, supported] : table) EXPECT_EQ(mgr.IsSupportedExt(path), supported) << qxtest::PathFromWide(path);
}

TEST(CiImgTaskMgr, QueuedTasksKeysFormatsAndCancelling) {
  CiImgTaskMgr mgr(2);
  mgr.SetWorkerLimit(0);  // nothing starts: the queue can be looked at
  CImgConvertOptions keep;
  keep.formatText = L"keepfmt";
  keep.formatCode = 92;
  struct Case {
    const wchar_t* path;
    std::int32_t code;
    const wchar_t* text;
  } cases[] = {
      {L"/p/a.bmp", 6, L"BMP"}, {L"/p/b.BMP", 6, L"BMP"}, {L"/p/c.png", 62, L"PNG"},
      {L"/p/d.PNG", 62, L"PNG"}, {L"/p/e.gif", 32, L"JPG"}, {L"/p/f.tif", 32, L"JPG"},
  };
  // With the kept format, BMP and PNG sources keep their own format in either case, and any other
  // source becomes JPG with code 32.
  for (const Case& c : cases) {
    CiImgItem item;
    item.path = c.path;
    // The extension is the text after the last dot.
    item.extension = std::wstring(c.path).substr(std::wstring(c.path).rfind(L'.') + 1);
    item.progress->store(33);
    EXPECT_TRUE(mgr.AddConvertTask(item, keep, nullptr));
    const auto task = ListedConvertTask(mgr, c.path);
    ASSERT_TRUE(task) << qxtest::PathFromWide(c.path);
    EXPECT_EQ(task->options.formatCode, c.code) << qxtest::PathFromWide(c.path);
    EXPECT_EQ(task->options.formatText, c.text);
    EXPECT_EQ(task->progress, item.progress) << "the task shares the row's progress";
  }
  // Another format text stays as it is; a path that is listed keeps its first task.
  CImgConvertOptions png8;
  png8.formatText = L"PNG8";
  png8.formatCode = 63;
  CiImgItem again;
  again.path = L"/p/a.bmp";
  again.extension = L"bmp";
  // A second add for a listed path is dropped, so the first task with code 6 stays.
  mgr.AddConvertTask(again, png8, nullptr);
  EXPECT_EQ(ListedConvertTask(mgr, L"/p/a.bmp")->options.formatCode, 6);
  CiImgItem other = again;
  other.path = L"/p/x.bmp";
  mgr.AddConvertTask(other, png8, nullptr);
  EXPECT_EQ(ListedConvertTask(mgr, L"/p/x.bmp")->options.formatText, L"PNG8");

  // Keys put "convert|" before the path, and HasConvertTask looks up that key.
  EXPECT_EQ(CiImgTaskMgr::MakeTaskKey(L"/p/x.png"), L"convert|/p/x.png");
  EXPECT_TRUE(mgr.HasConvertTask(L"/p/c.png"));
  EXPECT_FALSE(mgr.HasConvertTask(L"/p/none.png"));

  // Cancelling one path, then every conversion: a task of another kind stays listed.
  auto foreign = std::make_shared<IdleTask>();
  // Added through the base pool under another prefix, so the convert calls must pass it by.
  static_cast<CTaskPool&>(mgr).AddTask(L"thumbnail|/p/a.bmp", foreign);
  mgr.CancelConvert(L"/p/c.png");
  // A path with no task changes nothing.
  mgr.CancelConvert(L"/p/none.png");
  EXPECT_FALSE(mgr.HasConvertTask(L"/p/c.png"));
  EXPECT_TRUE(mgr.HasAnyConvertTask());
  mgr.CancelAllConvert();
  EXPECT_FALSE(mgr.HasAnyConvertTask());
  EXPECT_EQ(mgr.Tasks().GetKeys(), std::vector<std::wstring>{L"thumbnail|/p/a.bmp"});
  // CancelAllConvert removed only convert keys and never called Cancel on the other task, which
  // stays listed, so the pool is not idle.
  EXPECT_EQ(foreign->cancels, 0);
  EXPECT_FALSE(mgr.IsIdle());
  mgr.CancelAllConvert();  // nothing listed of its kind: nothing happens
  EXPECT_EQ(mgr.Tasks().GetCount(), 1u);
}

TEST(CiImgTaskMgr, AnalysisFillsTheItemOrLeavesItUntouched) {
  qxtest::TempDir dir;
  CiImgTaskMgr mgr(2);
  // A real image whose name holds a space and non-ASCII characters.
  const fs::path good = qxtest::MakePhoto(dir / "照片 1.JPG", 320, 200);
  CiImgItem item;
  EXPECT_EQ(mgr.AnalyzeFile(qxtest::WidePath(good), nullptr, item), 0);
  EXPECT_EQ(item.path, qxtest::WidePath(good));
  EXPECT_EQ(item.name, L"照片 1.JPG");
  EXPECT_EQ(item.extension, L"JPG");
  EXPECT_EQ(item.width, 320);
  EXPECT_EQ(item.height, 200);
  EXPECT_EQ(item.resolutionText, L"320*200");
  EXPECT_FALSE(item.sizeText.empty());

  const fs::path broken = dir.Write("broken.jpg", "\xFF\xD8 not a picture");
  CiImgItem untouched;
  untouched.path = L"/kept/path.jpg";
  untouched.sizeText = L"kept";
  // A broken file and a missing file both answer 1 and leave every field as it was.
  EXPECT_EQ(mgr.AnalyzeFile(qxtest::WidePath(broken), nullptr, untouched), 1);
  EXPECT_EQ(mgr.AnalyzeFile(qxtest::WidePath(dir / "missing.jpg"), nullptr, untouched), 1);
  EXPECT_EQ(untouched.path, L"/kept/path.jpg");
  EXPECT_EQ(untouched.sizeText, L"kept");
  EXPECT_EQ(untouched.width, 0);
}

TEST(CiImgTaskMgr, ANamedPipeFailsItsAnalysisAtOnce) {
  qxtest::TempDir dir;
  const fs::path pipe = dir / "x.jpg";
  // A FIFO with no writer, where opening it for reading can block.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  CiImgTaskMgr mgr(2);
  CiImgItem item;
  // The analysis runs on another thread so that a blocking open can be timed out instead of
  // hanging the test.
  auto analysis = std::async(std::launch::async, [&] { return mgr.AnalyzeFile(qxtest::WidePath(pipe), nullptr, item); });
  if (analysis.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the analysis waits for a writer";
    // Free the reader so that the test can end.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(analysis.get(), 1);
  EXPECT_TRUE(item.path.empty());
}
