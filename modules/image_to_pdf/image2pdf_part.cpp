#include "modules/image_to_pdf/image2pdf_part.h"

#include <cwctype>

#include "app/module_ids.h"
#include "core/path_util.h"
#include "core/ui_hooks.h"
#include "platform/win32/message.h"
#include "ui/header_ctrl_ex.h"
#include "ui/tooltips.h"

using namespace SOUI;

namespace {

const ModulePageNames kNames = {kModuleImageToPdf, L"Image to PDF", L"image_PDF", L"winDropall", L"divListView",
                                L"winParamRight",  L"btnConvert",   L"批量转换",  L"取消转换"};

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

// A check box's new state as an option value.
int32_t CheckValue(EventArgs* evt) {
  auto* box = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr;
  return box && box->IsChecked() ? 1 : 0;
}

}  // namespace

const FileTypeRow CImage2PDFPart::kImageFileTypes[5] = {
    {L"*.jpg;*.jpeg", L"image/jpeg", L"JPEG Files(*.jpg,*.jpeg)", true, false},
    {L"*.png", L"image/png", L"PNG Files(*.png)", true, false},
    {L"*.bmp", L"image/bmp", L"BMP Files(*.bmp)", true, false},
    {L"*.gif", L"image/gif", L"GIF Files(*.gif)", true, false},
    {L"*.tif;*.tiff", L"image/tiff", L"TIFF Files(*.tif,*.tiff)", true, false},
};

bool CImage2PDFPart::IsAcceptedImage(const std::wstring& path) {
  std::wstring ext = GetExtension(path);
  if (ext.empty()) return false;
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  for (const wchar_t* known : {L"jpg", L"jpeg", L"png", L"bmp", L"tif", L"tiff", L"gif"})
    if (ext == known) return true;
  return false;
}

CImage2PDFPart::CImage2PDFPart(SHostWnd* hostWnd, SCtrlPart* partWnd) : CModulePage(hostWnd, partWnd, kNames) {
  auto* header = FindChildByName2<SCtrlHeaderCtrl>(L"listViewHeader");
  if (header) header->SetItemText(0, Tr(L"   文件名称"));
  InstallAdapter(new CImage2PDFAdapter(FindChildByName(L"btnDropfile"), FindChildByName(L"btnEmpty"),
                                       FindChildByName(L"divFileList"), FindChildByName(L"winParamRight"), header,
                                       &controller_, MainHwnd()));
}

CImage2PDFPart::~CImage2PDFPart() {
  // A merge queued or running reads the list through the settings' row table: it must be over
  // before the list goes.
  controller_.Manager().CancelAll();
  // The worker sends each finished row's message to this thread and waits for it: serve it.
  WaitServingSentMessages([this] { return controller_.Manager().GetRunningCount() == 0; });
  controller_.Settings().rowTable = nullptr;
}

void CImage2PDFPart::OnFirstInit() {
  CImage2PDFOutParam& settings = controller_.Settings();
  const struct {
    const wchar_t* check;
    int32_t value;
    bool (CImage2PDFPart::*handler)(EventArgs*);
    const wchar_t* help;
    const wchar_t* tip;
  } options[] = {
      {L"checkCompressImage", settings.iscompressimage, &CImage2PDFPart::OnCheckCompressImage,
       L"btn_compress_image_help", L"图片文件太大时，可通过该功能对图片进行压缩，减少PDF文件大小"},
      {L"checkUniformWidth", settings.isuniformwidth, &CImage2PDFPart::OnCheckUniformWidth, L"btn_uniform_width_help",
       L"文件宽度不统一时，可通过该功能统一宽度"},
      {L"checkOutputSinglePDF", settings.isoutputsinglepdf, &CImage2PDFPart::OnCheckOutputSinglePDF,
       L"btn_output_single_pdf_help", L"将添加到列表的图片合并为一个PDF文件输出"},
  };
  auto* tipManager = host ? dynamic_cast<SMgrTooltip*>(host->GetToolTip()) : nullptr;
  for (const auto& option : options) {
    if (SWindow* check = FindChildByName(option.check)) {
      check->SetCheck(option.value != 0 ? TRUE : FALSE);
      OnCommandOf(check, option.handler);
    }
    if (SWindow* help = FindChildByName(option.help)) {
      help->SetToolTipText(Tr(option.tip));
      if (tooltip_ && tipManager) tipManager->SetWindowTip(help, tooltip_);
    }
  }
  // A merge takes the list as it stands when its run starts, each row held for the job.
  CImage2PDFAdapter* adapter = adapter_;
  settings.rowTable = [adapter] { return adapter->GetHeldRows(); };

  if (auto* header = FindChildByName2<SCtrlHeaderCtrl>(L"listViewHeader")) {
    const int widths[] = {0, 84, 104, 135, 180, 118};
    for (int i = 0; i < 6; ++i) header->SetItemWidth(i, widths[i]);
  }
  PlaceDropPromptTips(part, L"i2ptip1", L"i2ptip2", L"i2ptip3");
}

std::vector<COMDLG_FILTERSPEC> CImage2PDFPart::ImportFilters() {
  // Built once per process; the texts live as long as it.
  static std::wstring allPatterns, allName;
  static const std::vector<FileFilterSpec> specs = BuildVideoFileFilters(kImageFileTypes, 5, allPatterns, allName);
  std::vector<COMDLG_FILTERSPEC> filters;
  for (const auto& [name, patterns] : specs) filters.push_back({name, patterns});
  return filters;
}

bool CImage2PDFPart::StartBatch(int& rows) {
  // One PDF of the whole list is one job: it does not start beside a row's own job.
  if (controller_.Settings().isoutputsinglepdf == 1 && !CheckIdle(false, RunningCount(), false)) return false;
  return CModulePage::StartBatch(rows);
}

bool CImage2PDFPart::AddImportedFile(const std::wstring& path, std::wstring& reason) {
  if (!IsAcceptedImage(path)) {
    reason = L"不支持该文件格式";
    return false;
  }
  return adapter_->AddFile(path, reason);
}

bool CImage2PDFPart::OnCheckCompressImage(EventArgs* evt) {
  controller_.Settings().iscompressimage = CheckValue(evt);
  return true;
}

bool CImage2PDFPart::OnCheckUniformWidth(EventArgs* evt) {
  controller_.Settings().isuniformwidth = CheckValue(evt);
  return true;
}

bool CImage2PDFPart::OnCheckOutputSinglePDF(EventArgs* evt) {
  controller_.Settings().isoutputsinglepdf = CheckValue(evt);
  // The rows' start buttons follow the option.
  RefreshList();
  return true;
}
