// One image of the image-to-PDF list: its names, size and pixel size, besides the state every
// mission row has (threads and lifetime: app/module_row.h). The list adapter makes it on the
// import worker, since measuring the image reads its header through the image library.
#pragma once

#include <cstdint>
#include <string>

#include "app/module_row.h"

class CImage2PDFFileItem : public CModuleFileRow {
 public:
  // Fills the texts and the size from the path and measures the image; width and height stay
  // 0 when the image library cannot measure it, and a path that is not a regular file (a named
  // pipe would make the image library wait for a writer) is not measured at all.
  explicit CImage2PDFFileItem(const std::wstring& path);

  // Pixel size of the image; 0 and 0 when it could not be measured (the list refuses the row).
  const int32_t width;
  const int32_t height;

 private:
  struct Measure {
    int32_t width = 0;
    int32_t height = 0;
  };
  static Measure MeasureImage(const std::wstring& path);
  CImage2PDFFileItem(const std::wstring& path, const Measure& measure);
  ~CImage2PDFFileItem() override = default;
};
