#include "modules/pdf_to_image/pdf2image_renderer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <stdio.h>

#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "core/text_util.h"
#include "modules/pdf_to_image/image_encoders.h"
#include "modules/pdf_to_image/pdf_page_range.h"
#include "modules/pdf_to_image/raster_bitmap.h"
#include "platform/win32/debug_output.h"

namespace {

const wchar_t kParseFailed[] = L"解析PDF失败";
const wchar_t kRenderFailed[] = L"渲染PDF页面失败";
const wchar_t kLoadFailed[] = L"加载PDF页面失败";
const wchar_t kSaveFailed[] = L"保存图片失败";
const wchar_t kUserQuit[] = L"用户退出";

std::mutex& RenderMutex() {
  static std::mutex mutex;
  return mutex;
}

// poppler's own complaints about damaged files go to the debug output, not to stderr.
void ForwardPopplerMessage(const std::string& message, void*) {
  OutputDebugStringW((L"poppler: " + Utf8ToWide(message)).c_str());
}

void RoutePopplerMessages() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(ForwardPopplerMessage, nullptr); });
}

// The pixel size poppler's renderer gives a page at `dpi`: the crop box scaled and rounded,
// turned by the page's own rotation. Computed in floating point so that absurd resolutions
// give absurd sizes instead of overflowing.
CPDF2ImageSize PredictPageSize(const poppler::page& page, int32_t dpi) {
  const poppler::rectf box = page.page_rect(poppler::crop_box);
  const double scale = dpi / 72.0;
  auto side = [&](double points) {
    const double pixels = std::floor(scale * points + 0.5);
    return pixels >= 1.0 ? static_cast<int64_t>(std::min(pixels, 9.0e15)) : int64_t(1);
  };
  CPDF2ImageSize size{side(box.width()), side(box.height())};
  const auto turn = page.orientation();
  if (turn == poppler::page::landscape || turn == poppler::page::seascape)
    std::swap(size.width, size.height);
  return size;
}

// Where each page of a long image goes. Side by side, every page is scaled to the tallest
// height; top to bottom, to the widest width (scaled sides truncated).
struct JoinLayout {
  CPDF2ImageSize size;
  struct Place {
    int64_t x, y, width, height;
  };
  std::vector<Place> places;
};

// Far beyond any budget, yet safe to add up: absurd layouts stay absurd without overflowing.
constexpr int64_t kHuge = int64_t(1) << 62;

// The side of a page across the join: its height side by side, its width top to bottom.
int64_t CrossSide(const CPDF2ImageSize& page, bool horizontal) { return horizontal ? page.height : page.width; }

// The length along the join of a page scaled to the common side `across`.
int64_t JoinedExtent(const CPDF2ImageSize& page, bool horizontal, int64_t across) {
  const int64_t own = horizontal ? page.width : page.height;
  const int64_t side = CrossSide(page, horizontal);
  return side == across ? own
                        : static_cast<int64_t>(std::min(double(own) * double(across) / double(side), double(kHuge)));
}

int64_t AddExtent(int64_t along, int64_t extent) { return std::min(along + extent, kHuge); }

CPDF2ImageSize JoinedSize(int64_t across, int64_t along, bool horizontal) {
  return horizontal ? CPDF2ImageSize{along, across} : CPDF2ImageSize{across, along};
}

JoinLayout LayOut(const std::vector<CPDF2ImageSize>& pages, bool horizontal) {
  JoinLayout layout;
  int64_t across = 0;  // the common height (side by side) or width (top to bottom)
  for (const auto& p : pages) across = std::max(across, CrossSide(p, horizontal));
  int64_t along = 0;
  for (const auto& p : pages) {
    const int64_t extent = JoinedExtent(p, horizontal, across);
    layout.places.push_back(horizontal ? JoinLayout::Place{along, 0, extent, across}
                                       : JoinLayout::Place{0, along, across, extent});
    along = AddExtent(along, extent);
  }
  layout.size = JoinedSize(across, along, horizontal);
  return layout;
}

bool FitsImageBudget(const CPDF2ImageSize& size) {
  return size.width >= 1 && size.height >= 1 && size.width <= INT32_MAX / 4 &&
         size.height <= INT32_MAX && size.Pixels() <= kMaxImagePixels;
}

// The side limit of the format's writer. The BMP writer has none of its own: its signed 32-bit
// sides and 32-bit file size hold every image within the pixel budget.
bool FitsEncoder(const CPDF2ImageSize& size, const std::wstring& extension) {
  const std::string mime = MimeTypeForExtension(extension);
  const int64_t maxSide = mime == "image/jpeg" ? kMaxJpegSide : mime == "image/png" ? kMaxPngSide : INT64_MAX;
  return size.width <= maxSide && size.height <= maxSide;
}

using PageImagePtr = std::unique_ptr<CPDF2ImagePageImage, decltype(&CPDF2ImageRenderer::FreePageImage)>;

// A stdio stream over a work file of the outputs, so that the encoders' writes go through its
// checked Write.
ssize_t WriteToOutput(void* cookie, const char* data, size_t size) {
  return static_cast<COutputFile*>(cookie)->Write(data, size) ? static_cast<ssize_t>(size) : 0;
}

// One image: encoded into its work file, which then takes the first free name "name.ext",
// "name(1).ext", ... The file comes back whatever happened (to be taken back after a later
// failure); failure says why it failed (kNone and encoded false: the encoder failed).
struct SavedImage {
  std::unique_ptr<COutputFile> file;
  bool saved = false;
};

SavedImage SaveImage(std::unique_ptr<COutputFile> file, const CRasterBitmap& bitmap, const std::wstring& name,
                     const std::wstring& extension) {
  SavedImage result{std::move(file), false};
  std::vector<char> buffer(1 << 20);
  std::FILE* stream = fopencookie(result.file.get(), "w", cookie_io_functions_t{nullptr, WriteToOutput, nullptr, nullptr});
  if (!stream) return result;
  std::setvbuf(stream, buffer.data(), _IOFBF, buffer.size());
  bool ok = WriteBitmapByExtension(&bitmap, stream, extension);
  ok = std::fclose(stream) == 0 && ok;
  result.saved = ok && !result.file->Failed() && result.file->Commit(COutputName{name, extension});
  return result;
}

// Saves a page on a helper thread, which owns the page until it is written; saves at once
// when no thread can be started.
std::future<SavedImage> SaveInBackground(PageImagePtr image, std::unique_ptr<CRasterBitmap> bitmap,
                                         std::unique_ptr<COutputFile> file, const std::wstring& name,
                                         const std::wstring& extension) {
  auto save = [image = std::move(image), bitmap = std::move(bitmap), file = std::move(file), name, extension]() mutable {
    return SaveImage(std::move(file), *bitmap, name, extension);
  };
  auto shared = std::make_shared<decltype(save)>(std::move(save));
  try {
    return std::async(std::launch::async, [shared] { return (*shared)(); });
  } catch (const std::system_error&) {
    std::promise<SavedImage> done;
    done.set_value((*shared)());
    return done.get_future();
  }
}

}  // namespace

std::vector<size_t> PlanLongImages(const std::vector<CPDF2ImageSize>& pages, bool horizontal,
                                   int32_t pagesPerImage, const std::wstring& extension,
                                   const std::atomic<bool>* cancelled) {
  auto fits = [&](int64_t across, int64_t along) {
    const CPDF2ImageSize joined = JoinedSize(across, along, horizontal);
    return FitsImageBudget(joined) && FitsEncoder(joined, extension);
  };
  // Each image takes pages for as long as they fit: whatever fits joined also fits with
  // fewer pages, so filling each image in turn gives the fewest images.
  // The open image holds pages [first, i); its common side and length are kept as LayOut
  // would give them. A page adds its own extent, unless it widens the common side: then the
  // pages before it are scaled anew. That happens once per wider side, and the pixel limit
  // bounds common side times pages, so the work per page stays bounded.
  std::vector<size_t> plan;
  size_t first = 0;
  int64_t across = 0, along = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (cancelled && cancelled->load()) return {};
    const CPDF2ImageSize& page = pages[i];
    const size_t count = i - first;
    bool full = count > 0 && pagesPerImage > 0 && count >= size_t(pagesPerImage);
    if (!full) {
      const int64_t nextAcross = std::max(across, CrossSide(page, horizontal));
      int64_t nextAlong = 0;
      if (nextAcross == across) {
        nextAlong = AddExtent(along, JoinedExtent(page, horizontal, across));
      } else {
        for (size_t j = first; j <= i; ++j) nextAlong = AddExtent(nextAlong, JoinedExtent(pages[j], horizontal, nextAcross));
      }
      full = count > 0 && !fits(nextAcross, nextAlong);
      if (!full) {
        across = nextAcross;
        along = nextAlong;
      }
    }
    if (full) {
      plan.push_back(count);
      first = i;
      across = CrossSide(page, horizontal);
      along = AddExtent(0, JoinedExtent(page, horizontal, across));
    }
    if (!fits(across, along)) return {};
  }
  if (!pages.empty()) plan.push_back(pages.size() - first);
  return plan;
}

std::vector<char> ReadWholeFile(const std::wstring& path) {
  std::vector<char> bytes;
  std::FILE* file = std::fopen(WideToUtf8(path).c_str(), "rb");
  if (!file) return bytes;
  // Only a regular file has a length worth trusting (a folder opens too, with a bogus one).
  struct stat st {};
  if (::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    try {
      bytes.resize(static_cast<size_t>(st.st_size));
      if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    } catch (const std::exception&) {
      bytes.clear();
    }
  }
  std::fclose(file);
  return bytes;
}

CPDF2ImagePageImage* CPDF2ImageRenderer::RenderPage(poppler::document* document, int32_t index,
                                                    int32_t dpi) {
  try {
    if (!document || index < 0 || index >= document->pages()) return nullptr;
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) return nullptr;
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing |
                              poppler::page_renderer::text_hinting);
    std::unique_ptr<CPDF2ImagePageImage> out(new CPDF2ImagePageImage);
    {
      std::lock_guard<std::mutex> lock(RenderMutex());
      out->image = renderer.render_page(page.get(), dpi, dpi, -1, -1, -1, -1, poppler::rotate_0);
    }
    if (!out->image.is_valid() || out->image.format() != poppler::image::format_argb32) return nullptr;
    out->width = out->image.width();
    out->height = out->image.height();
    out->stride = out->image.bytes_per_row();
    out->pixels = reinterpret_cast<const uint8_t*>(out->image.const_data());
    if (!out->pixels || out->width <= 0 || out->height <= 0) return nullptr;
    return out.release();
  } catch (...) {
    return nullptr;
  }
}

void CPDF2ImageRenderer::FreePageImage(CPDF2ImagePageImage* image) { delete image; }

void CPDF2ImageRenderer::ReportProgress(double percent) {
  if (onProgress) onProgress(percent);
}

void CPDF2ImageRenderer::ReportError(int32_t code, const std::wstring& message) {
  if (onError) onError(code, message);
}

void CPDF2ImageRenderer::TakeBack() {
  for (auto& output : published_) output->Retract();
  published_.clear();
}

std::vector<std::wstring> CPDF2ImageRenderer::Run(const CPDF2ImageRunArgs& args) {
  RoutePopplerMessages();
  std::vector<std::wstring> written;
  if (cancelled) {
    ReportError(-1, kUserQuit);
    return written;
  }
  bool failed = false;
  auto fail = [&](int32_t code, const wchar_t* message) {
    failed = true;
    ReportError(code, message);
  };
  // The images written, published under their names; taken back after a failure or a cancel.
  std::vector<std::unique_ptr<COutputFile>> outputs;
  COutputJob job;
  const mode_t mode = OutputModeFromSource(args.sourcePath);
  std::shared_ptr<COutputBatch> ownBatch;
  std::shared_ptr<COutputFolder> folder = args.outputFolder;
  // A save that failed: the output mechanism's reason when it had one, else the encoder's.
  auto failSave = [&](const COutputFile* file) {
    fail(-3, file && file->Failed() ? OutputFailureText(file->Failure()) : kSaveFailed);
  };

  std::unique_ptr<poppler::document> document;
  {
    std::vector<char> bytes = ReadWholeFile(args.sourcePath);
    const size_t byteCount = bytes.size();
    if (!bytes.empty()) {
      try {
        document.reset(poppler::document::load_from_data(&bytes));
      } catch (...) {
        document.reset();
      }
    }
    SOUI::SStringW line;
    line.Format(L"PDF2Image: loaded %llu bytes, document %p", static_cast<unsigned long long>(byteCount),
                static_cast<void*>(document.get()));
    OutputDebugStringW(line.c_str());
  }
  // A locked (encrypted) document opens without pages to render; one without pages has
  // nothing to convert. Both count as unreadable.
  const int32_t pageCount = document && !document->is_locked() ? document->pages() : 0;
  if (pageCount <= 0) {
    fail(-1, kParseFailed);
    document.reset();
  }

  std::vector<int32_t> pages;
  if (document) {
    pages = ParsePageList(pageCount, args.pageRangeText);
    if (pages.empty())
      for (int32_t p = 1; p <= pageCount && !cancelled; ++p) pages.push_back(p);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  }

  // Sizes are checked before anything is rendered, from the page boxes; so is the number of
  // pages each long image takes.
  std::vector<size_t> plan;
  if (document && !pages.empty()) {
    std::vector<CPDF2ImageSize> sizes;
    for (int32_t p : pages) {
      std::unique_ptr<poppler::page> page(document->create_page(p - 1));
      sizes.push_back(page ? PredictPageSize(*page, args.dpi) : CPDF2ImageSize{});
    }
    if (!std::all_of(sizes.begin(), sizes.end(), FitsImageBudget)) {
      fail(-1, kRenderFailed);
    } else if (!args.longImage) {
      auto fitsEncoder = [&](const CPDF2ImageSize& s) { return FitsEncoder(s, args.extension); };
      if (!std::all_of(sizes.begin(), sizes.end(), fitsEncoder))
        fail(-3, kSaveFailed);
    } else {
      plan = PlanLongImages(sizes, args.horizontal, args.pagesPerImage, args.extension, &cancelled);
      if (plan.empty() && !cancelled) fail(-3, kSaveFailed);
    }
  }

  // The folder, opened once for the run when the caller gave none.
  if (document && !failed && !folder && !cancelled) {
    OutputFailure why = OutputFailure::kNone;
    ownBatch = COutputBatch::Create();
    folder = ownBatch->OpenFolder(args.outputDir, L"", &why);
    if (!folder) fail(-3, OutputFailureText(why));
  }
  auto newFile = [&]() -> std::unique_ptr<COutputFile> {
    OutputFailure why = OutputFailure::kNone;
    std::unique_ptr<COutputFile> file = job.CreateFile(folder, mode, &why);
    if (!file) fail(-3, OutputFailureText(why));
    return file;
  };

  // Rendering, and in one-file-per-page mode saving. A page is encoded on a helper thread
  // while the next one renders (encoding costs about as much as rendering); its file is made
  // here after the page before was saved, so names are still taken in page order, and
  // progress and errors are still reported from this thread.
  const size_t total = pages.size();
  struct PendingSave {
    std::future<SavedImage> saved;
    size_t k = 0;
  };
  std::optional<PendingSave> pending;
  auto finishPending = [&] {
    if (!pending) return true;
    SavedImage saved = pending->saved.get();
    const size_t k = pending->k;
    pending.reset();
    const bool ok = saved.saved;
    if (saved.file && saved.file->FinalPath().size()) outputs.push_back(std::move(saved.file));
    if (!ok) {
      failSave(saved.file.get());
      return false;
    }
    ReportProgress(double(k) * 100.0 / double(total));
    return true;
  };
  // Long images: each is joined and saved as soon as its last page is rendered, so that only
  // its own pages are held. Rendering a page is the first half of its share of the progress,
  // saving the image that holds it the second (one image: rendering is the first half).
  std::vector<PageImagePtr> group;
  size_t savedImages = 0, savedPages = 0;
  auto longImageProgress = [&](size_t rendered) {
    ReportProgress(double(rendered + savedPages) * 50.0 / double(total));
  };
  auto joinAndSave = [&]() -> bool {
    std::vector<CPDF2ImageSize> sizes;
    for (const auto& page : group) sizes.push_back({page->width, page->height});
    const JoinLayout layout = LayOut(sizes, args.horizontal);
    std::unique_ptr<CRasterBitmap> joined;
    if (FitsImageBudget(layout.size) && FitsEncoder(layout.size, args.extension))
      joined = CRasterBitmap::Create(static_cast<int32_t>(layout.size.width),
                                     static_cast<int32_t>(layout.size.height));
    bool drawn = joined != nullptr;
    for (size_t j = 0; drawn && j < group.size() && !cancelled; ++j) {
      const auto& page = group[j];
      const auto& place = layout.places[j];
      auto source = CRasterBitmap::Wrap(page->width, page->height, page->stride, page->pixels);
      drawn = source && DrawBitmapScaled(*joined, *source, static_cast<int32_t>(place.x),
                                         static_cast<int32_t>(place.y), static_cast<int32_t>(place.width),
                                         static_cast<int32_t>(place.height));
    }
    if (cancelled) return false;
    if (!drawn) {
      fail(-3, kSaveFailed);
      return false;
    }
    ++savedImages;
    const std::wstring name = plan.size() == 1 ? args.baseName : args.baseName + std::to_wstring(savedImages);
    std::unique_ptr<COutputFile> file = newFile();
    if (!file) return false;
    SavedImage saved = SaveImage(std::move(file), *joined, name, args.extension);
    const bool ok = saved.saved;
    if (!ok) failSave(saved.file.get());
    if (saved.file && saved.file->FinalPath().size()) outputs.push_back(std::move(saved.file));
    if (!ok) return false;
    savedPages += group.size();
    group.clear();  // the pages of a saved image are no longer needed
    return true;
  };
  for (size_t k = 1; document && !failed && k <= total && !cancelled; ++k) {
    const int32_t pageNumber = pages[k - 1];
    PageImagePtr image(RenderPage(document.get(), pageNumber - 1, args.dpi), &FreePageImage);
    if (!finishPending()) break;
    if (!image) {
      fail(-1, kRenderFailed);
      break;
    }
    if (cancelled) break;
    auto bitmap = CRasterBitmap::Wrap(image->width, image->height, image->stride, image->pixels);
    if (!bitmap) {
      fail(-1, kLoadFailed);
      break;
    }
    if (cancelled) break;
    if (!args.longImage) {
      std::unique_ptr<COutputFile> file = newFile();
      if (!file) break;
      pending = PendingSave{
          SaveInBackground(std::move(image), std::move(bitmap), std::move(file), std::to_wstring(pageNumber), args.extension),
          k};
    } else {
      group.push_back(std::move(image));
      longImageProgress(k);
      if (group.size() < plan[savedImages]) continue;
      if (!joinAndSave()) break;
      longImageProgress(k);
    }
  }
  finishPending();
  group.clear();
  document.reset();

  if (failed || cancelled) {
    for (auto& output : outputs) output->Retract();
    outputs.clear();
  } else {
    for (const auto& output : outputs) written.push_back(output->FinalPath());
    published_ = std::move(outputs);
  }
  if (cancelled) ReportError(-1, kUserQuit);
  return written;
}
