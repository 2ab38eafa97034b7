#include "app/app_entry.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/dlg_main.h"
#include "app/later_instance.h"
#include "app/online_links.h"
#include "app/part_bottom.h"
#include "app/res_loaders.h"
#include "app/splash_link.h"
#include "app/web_addresses.h"
#include "core/global_setting.h"
#include "core/path_util.h"
#include "core/safe_output.h"
#include "core/single_exe.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "online/dump_catch_upload.h"
#include "online/user_service_mgr.h"
#include "platform/shell/ole.h"
#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/soui/sapp.h"
#include "platform/soui/sfont_warmup.h"
#include "platform/web/wke.h"
#include "platform/web/wke_engine.h"
#include "platform/web/wke_library_engine.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/message.h"
#include "platform/win32/message_box.h"
#include "platform/win32/runtime_dir.h"
#include "platform/win32/screen_dc.h"
#include "platform/win32/window.h"
#include "platform/win32/window_link.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_toast.h"
#include "ui/ui_setup.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

void RaiseOpenFileLimit(unsigned long wanted) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= wanted) return;
  lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, lim.rlim_max);
  setrlimit(RLIMIT_NOFILE, &lim);
}

bool CheckInstallation() {
  const SStringW data = GetDataFolder();
  if (data.IsEmpty() || !PathIsDirectoryW(data.c_str())) return false;
  return PathFileExistsW((data + L"config.ini").c_str()) != FALSE;
}

std::wstring LoadDumpCatcher(const std::string& libraryPath, CDumpCatchObserverBase* observer) {
  void* library = libraryPath.empty() ? nullptr : dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return L"无法加载DLL,faultkeeper.dll";
  auto get = reinterpret_cast<GetDumpCatchMgrFn>(dlsym(library, kDumpCatchExportName));
  if (!get) return L"无法获取导出函数,getBLLDumpCatchMgrExportInterface";
  IBLLDumpCatchMgr* manager = get();
  if (!manager) return L"函数返回空,getBLLDumpCatchMgrExportInterface";
  // The library stays loaded for the rest of the process: its handlers and the observer outlive
  // the entry.
  if (IBLLDumpCatchRegister* reg = manager->GetRegister()) reg->RegisterObserver(observer);
  return {};
}

CUserServiceMgr::Identity ProgramIdentity() {
  const WebAddresses& web = GetWebAddresses();
  CUserServiceMgr::Identity id;
  id.programId = L"QXPDFCompressor";
  id.settingsPath = GetConfigIniPathStd();
  id.version = L"305";
  id.channel = L"001";
  id.product = L"284";
  id.appKey = web.appKey;
  id.appBaseUrl = web.appBaseUrl;
  id.webBaseUrl = web.webBaseUrl;
  id.productPageUrl = web.productPageUrl;
  id.productCode = L"284305000";
  id.appKey2 = web.appKey;
  id.contactPageUrl = web.contactPageUrl;
  id.feedbackServiceUrl = web.feedbackServiceUrl;
  id.accessToken = web.accessToken;
  return id;
}

namespace {

// The WebKitGTK engine's library in the program folder.
constexpr char kWebEngineLibraryName[] = "libqxweb_gtk.so";

// The program folder with its trailing '/', empty when it cannot be found.
std::string ProgramFolder() {
  std::wstring dir;
  return GetExeDir(dir) ? WideToUtf8(dir) : std::string();
}

std::string ProgramFile(const char* name) {
  const std::string folder = ProgramFolder();
  return folder.empty() ? folder : folder + name;
}

// The incomplete-installation box; OK opens the product's home page.
void ShowIncompleteInstallation() {
  SDlgTipChina box(kProductTitle, TranslateText(L"前往官网", L"text"), TranslateText(L"取消", L"text"));
  box.AddLine(TranslateText(L"检测到程序不完整，请重新下载安装！", L"text"));
  if (box.ShowModal(nullptr) == IDOK) OpenHomePage(GetDesktopWindow());
}

// The fonts of the first windows: the default face at the sizes the home page, its caption and
// the tooltips use. They are loaded while the display opens and the resources are read.
std::vector<SFontDesc> StartupFonts() {
  std::vector<SFontDesc> fonts;
  for (const auto& [size, bold] : {std::pair{14, false}, {13, false}, {12, false}, {11, false}, {14, true},
                                    {16, true}, {17, true}, {18, true}, {24, true}}) {
    SFontDesc font;
    font.face = L"微软雅黑";
    font.size = size;
    font.bold = bold;
    fonts.push_back(font);
  }
  return fonts;
}

// A start without a private runtime folder: the box says why.
void ShowNoRuntimeFolder(int error) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  const char* tmp = std::getenv("TMPDIR");
  const std::string where = xdg && *xdg == '/' ? xdg : tmp && *tmp == '/' ? tmp : "/tmp";
  const std::wstring text = TranslateText(L"无法创建私有运行目录，程序无法启动", L"text").ToStd() + L"\n" +
                            Utf8ToWide(where) + L": " + Utf8ToWide(std::strerror(error));
  MessageBoxW(nullptr, text.c_str(), kProductTitle, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}

}  // namespace

int wWinMain(HINSTANCE instance, const std::vector<std::wstring>& argv) {
  // The desktop first: every box of the start-up shows on it. Without a display the windows
  // stay offscreen and the start-up boxes go to the standard error.
  std::unique_ptr<SGtkBackend> backend;
  StartFontWarmUp(StartupFonts());
  if (SGtkBackend::InitDisplay()) backend = std::make_unique<SGtkBackend>();

  // 1. Many files may be open at once (images, videos, pipes).
  RaiseOpenFileLimit();

  // 2. The user-service library (ends the process with -1 when it is missing).
  CUserServiceMgr* userService = CUserServiceMgr::Instance();
  if (!CUserServiceMgr::IsInitialised()) userService->Init(ProgramIdentity());

  // 4. The crash catcher. Its failure is shown once the language is installed, so that the user
  //    reads it in English; start-up goes on without crash reporting.
  //    Reports go to the configured address only (none by default), posted by our own program
  //    beside this one; the user-service fields join them after the caption bar's start-up.
  static CBLLDumpCatchUpload* const dumpObserver = new CBLLDumpCatchUpload();  // lives until the process ends
  dumpObserver->SetReportTarget(WideToUtf8(GetWebAddresses().crashLogUrl), ProgramFile(kCrashReportProgram));
  SetProgramCrashObserver(dumpObserver);
  const std::wstring catcherFailure = LoadDumpCatcher(ProgramFile(kDumpCatchLibraryName), dumpObserver);

  // 5.
  OleInitialize(nullptr);

  // 6. The program folder is the current folder.
  std::wstring exeDir;
  if (GetExeDir(exeDir)) SetCurrentDirectoryW(exeDir.c_str());

  // 8.-9., 12. The toolkit application with the program's window class and controls.
  auto app = std::make_unique<SApplication>(instance, kMainWindowClass);
  if (backend) app->SetHostBackend(backend.get());
  InitUiLayer(*app);
  InstallOnlineServices();

  // 10. The web engine: WebKitGTK where a display is open (the headless engine otherwise, whose
  //     views load nothing). Only https pages of the service's own sites (plain http only on a
  //     loopback address) may call the program or read its values. The engine's library (with
  //     WebKitGTK and GStreamer) is opened for the first web view: the home page has none.
  if (backend)
    WkeInstallEngine(CreateWkeLibraryEngine(ProgramFolder(), kWebEngineLibraryName, [](const std::string& why) {
      const std::wstring text = Utf8ToWide(why);
      OutputDebugStringW(FormatWString(L"Web engine library failed: %s\n", text.c_str()).c_str());
      MessageBoxW(nullptr, text.c_str(), TranslateText(L"提示", L"text").c_str(), MB_OK);
    }));
  wkeInitializeEx(nullptr);
  wkeEnableHighDPISupport();
  const WebAddresses& web = GetWebAddresses();
  wkeSetBridgeHosts({web.appBaseUrl, web.webBaseUrl, web.advertBaseUrl, web.feedbackServiceUrl});

  // 11. The screen's scale.
  HDC screen = GetDC(nullptr);
  ScreenDpiPercent = GetDeviceCaps(screen, LOGPIXELSX) * 100 / 96;
  ReleaseDC(nullptr, screen);
  app->SetDefaultScale(ScreenDpiPercent);

  // 13. The program's resources with its UI definition.
  SAutoRefPtr<SResProviderPE> resources;
  resources.Attach(new SResProviderPE());
  resources->Init(instance);
  app->AddResProvider(resources, L"uidef:xml_init");

  // 15.-17. Settings, language, shared definitions.
  GlobalSetting::Instance().Load();
  LoadLanguage(L"en", L"lang", L"en", L"LANGGLOBAL");
  auto loaders = std::make_unique<CGlobalResLoaders>();
  InitGlobalResLoaders(*loaders, instance, L"default");
  if (!catcherFailure.empty())
    MessageBoxW(nullptr, TranslateText(catcherFailure.c_str(), L"text").c_str(), TranslateText(L"提示", L"text").c_str(),
                MB_OK | MB_SYSTEMMODAL);

  // 18.-19. The single-instance guard and the launch arguments.
  CSingleExe& guard = SingleExe();
  guard.mutexName = kSingleInstanceMutex;
  guard.windowClass = kMainWindowClass;
  SetSingleExeTitle(kProductTitle);
  guard.waitMs = kSingleInstanceWaitMs;
  std::vector<std::wstring> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());

  // 21. First instance? Named objects and window look-ups live in a private runtime folder;
  //     without one the single-instance guard cannot work, and the start is refused with the
  //     reason.
  guard.activateExisting = false;
  int exitCode = 0;
  if (qxwin::RuntimeFolder().empty()) {
    ShowNoRuntimeFolder(errno);
    exitCode = kExitNoRuntimeFolder;
  } else if (guard.Check()) {
    CUserServiceMgr::Instance();
    CSplashLink::Instance().StartSplash();
    if (!CheckInstallation()) {
      // The splash would stand over the box.
      CSplashLink::Instance().Finish();
      ShowIncompleteInstallation();
      exitCode = kExitIncompleteInstallation;
    } else {
      AdoptWarmFonts();
      CreateAppFolders();
      // What an earlier run left when it was killed or crashed in the middle of a job: work
      // files, scratch folders, its window socket.
      CleanInterruptedJobs();
      qxwin::RemoveStaleWindowSockets();
      SDlgToastOwn* toast = SDlgToastOwn::Instance();
      toast->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
      toast->SendMessage(WM_INITDIALOG);
      toast->ShowWindow(SW_HIDE);
      SDlgMain* mainWnd = SDlgMain::Instance(std::move(args));
      exitCode = app->Run(mainWnd->m_hWnd);
      if (toast->m_hWnd) toast->DestroyWindow();
      SDlgToastOwn::Release();
      delete mainWnd;
    }
  } else {
    // A later instance brings the running one to the front, or hands its arguments over.
    exitCode = RunLaterInstance(guard, args);
  }

  // Tear-down.
  CUserServiceMgr::Destroy();
  loaders.reset();
  app.reset();
  wkeShutdown();
  backend.reset();
  OleUninitialize();
  return exitCode;
}
