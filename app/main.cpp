// The program QXPDFCompressor. Each module's own page is installed here with
// SetModulePageFactory (module_pages.h) before the entry runs; until then a module shows its
// page skeleton. The pages live in the module libraries beside the program
// (module_library.h), opened when a page is first needed.
#include <clocale>
#include <string>
#include <vector>

#include "app/app_entry.h"
#include "app/module_ids.h"
#include "app/module_library.h"
#include "core/path_util.h"
#include "core/text_util.h"

int main(int argc, char** argv) {
  // The user's locale before any thread starts: the font warm-up, the entry's first step, fixes
  // Pango's default language from it for the whole run. The toolkit's start-up sets the same
  // locale again.
  std::setlocale(LC_ALL, "");
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(Utf8ToWide(argv[i]));
  std::wstring folder;
  const std::string programFolder = GetExeDir(folder) ? WideToUtf8(folder) : std::string();
  SetModulePageFactory(kModulePdfCompress, ModuleLibraryFactory(programFolder, "libqxmod_pdf_compress.so"));
  SetModulePageFactory(kModuleImageCompress, ModuleLibraryFactory(programFolder, "libqxmod_image_compress.so"));
  SetModulePageFactory(kModulePdfToImage, ModuleLibraryFactory(programFolder, "libqxmod_pdf_to_image.so"));
  SetModulePageFactory(kModuleVideoCompress, ModuleLibraryFactory(programFolder, "libqxmod_video_compress.so"));
  SetModulePageFactory(kModuleImageToPdf, ModuleLibraryFactory(programFolder, "libqxmod_image_to_pdf.so"));
  return wWinMain(nullptr, args);
}
