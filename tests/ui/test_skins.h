// Skins and pictures made by the UI tests themselves: plain-coloured image lists of a given
// size (one colour per state, states side by side) and PNG bytes of a plain picture.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "platform/soui/sapp.h"
#include "platform/soui/srender.h"
#include "platform/soui/sskin.h"

namespace uitest {

// Adds an image-list skin to the application's pool: each state a w x h block of its colour.
inline SOUI::SSkinImgList* AddColorSkin(SOUI::SApplication& app, const wchar_t* name, int w, int h,
                                       std::initializer_list<COLORREF> states) {
  const int n = static_cast<int>(states.size());
  SOUI::SRenderTarget rt(w * n, h);
  int i = 0;
  for (COLORREF c : states) rt.FillRect(RECT{i * w, 0, (i + 1) * w, h}, c), ++i;
  SOUI::SAutoRefPtr<SOUI::SBitmap> bmp(rt.Snapshot(), false);
  auto* skin = new SOUI::SSkinImgList();
  skin->SetName(name);
  skin->SetAttribute(L"states", SOUI::SStringW(std::to_wstring(n)), TRUE);
  skin->SetImage(bmp);
  app.GetSkinPool().AddSkin(skin);
  skin->Release();
  return skin;
}

// PNG bytes of a w x h picture in one colour.
inline std::string PngBytes(int w, int h, COLORREF color) {
  SOUI::SRenderTarget rt(w, h);
  rt.Clear(color);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qx-png-" + std::to_string(::getpid()) + ".png")).string();
  rt.SavePng(path);
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace uitest
