// The image module's options: "config_img.ini" of the data folder's "module-image" folder,
// section "IMGPARAM". CiFileArgCmps holds two records: the persisted one, which Load fills and
// Save writes, and the working one, which the page edits. The setters keep the two equal; the
// options of a batch are built from the working record. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/file_ini.h"
#include "modules/image_compress/img_convert_task.h"
#include "modules/image_compress/img_format_table.h"

// The format record of "keep each source's format".
CiImgFormatEntry KeepFormatEntry();

struct CiImgParam {
  CiImgParam();

  // Chooses the output format by its extension: "bmp", "png", "jpg"/"jpeg" (any letter case)
  // or "keepfmt"; any other text only clears the format's flags and sets code 92.
  void SetFormat(const std::wstring& extension);

  std::int32_t mode = 0;                      // 0 fast, 1 by ratio, 2 fixed pixels, 3 fixed size
  CiImgFormatEntry format = KeepFormatEntry();
  std::wstring formatName = L"keepfmt";       // the format's EXT, handed to the conversions
  std::wstring formatExt = L"keepfmt";        // stored under "format"
  std::int32_t formatCode = kImgKeepFormatCode;
  std::int32_t outputType = 0;                // 0 beside the sources, else into dir
  std::wstring dir;                           // the desktop folder with a trailing '/'
  std::int32_t fast_quality = 0;              // 0 normal, 1 maximum, 2 original quality
  std::int32_t ratio_quality = 30;            // stored and edited, not used by the conversion
  double ratio_size = 1.0;                    // scale of mode 1 (1.0 is 100 %)
  std::int32_t pixel_width = 100;
  std::int32_t pixel_height = 100;
  std::uint32_t filesize = 204800;            // target bytes of mode 3 (a 4095 MB target fits)
};

// The percent a ratio stands for: ratio × 100, rounded to the nearest whole number.
std::int32_t RatioToPercent(double ratio);

class CiFileArgCmps : public CFileIni {
 public:
  ~CiFileArgCmps() override = default;

  // Fills the persisted record from the file (missing keys keep the defaults).
  void Load();
  // Writes the persisted record; 1, or 0 when no file is bound.
  int Save();
  // The key's text; the default when the file gives none.
  std::wstring ReadString(const wchar_t* key, std::wstring defaultValue);

  // Setters of the working record: 1 when the value is the current one (nothing changes),
  // else 0 after storing it and copying the working record into the persisted one.
  int SetRatioQuality(std::int32_t value);
  int SetRatioSize(double value);  // equal when both round to the same percent
  int SetPixelWidth(std::int32_t value);
  int SetPixelHeight(std::int32_t value);
  int SetFileSize(std::uint32_t bytes);
  // CiImgParam::SetFormat on the working record, then the copy; 0.
  int SetOutputFormat(const std::wstring& extension);

  // The persisted record becomes a copy of the working one.
  void CopyWorkingToPersisted() { persisted = working; }

  // The options of a batch from the working record.
  CImgConvertOptions BuildConvertOptions() const;

  CiImgParam persisted;
  CiImgParam working;

 private:
  template <class T>
  int SetWorking(T CiImgParam::*field, T value);
};
