/*
 * The first controller built sets poppler's data folder through call_once; later ones reuse the
 * stored folder, which PopplerDataFolder returns.
 */
#include "modules/pdf_to_image/pdf2image_controller.h"

#include <mutex>

#include "modules/pdf_to_image/poppler_data_folder.h"

namespace {

std::once_flag g_popplerOnce;
std::wstring g_popplerFolder;

}  // namespace

CPDF2ImageController::CPDF2ImageController(HWND mainWindow) : CModuleController(mainWindow) {
  std::call_once(g_popplerOnce, [] { g_popplerFolder = SetPopplerDataFolder(); });
}

const std::wstring& CPDF2ImageController::PopplerDataFolder() { return g_popplerFolder; }
