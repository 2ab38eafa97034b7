// The program QXPDFCompressor. Each module's own page is installed here with
// SetModulePageFactory (module_pages.h) before the entry runs; until then a module shows its
// page skeleton.
#include <string>
#include <vector>

#include "app/app_entry.h"
#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "core/text_util.h"
#include "modules/image_compress/img_part_controller.h"
#include "modules/image_to_pdf/image2pdf_part.h"
#include "modules/pdf_compress/pdf_compress_part.h"
#include "modules/pdf_to_image/pdf2image_part.h"
#include "modules/video_compress/video_part.h"

int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(Utf8ToWide(argv[i]));
  SetModulePageFactory(kModulePdfCompress, [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* {
    return new CPDFCompressPart(host, part);
  });
  SetModulePageFactory(kModuleImageCompress, [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* {
    return new SPartMoudleImageController(host, part);
  });
  SetModulePageFactory(kModulePdfToImage, [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* {
    return new CPDF2ImagePart(host, part);
  });
  SetModulePageFactory(kModuleVideoCompress, [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* {
    return new CVVideoCompressPart(host, part);
  });
  SetModulePageFactory(kModuleImageToPdf, [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* {
    return new CImage2PDFPart(host, part);
  });
  return wWinMain(nullptr, args);
}
