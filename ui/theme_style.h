// Theme styles: a layout (or the global theme-style resource) carries one "style" section per
// theme; the section of the current theme supplies the style classes.
//
//   <themeStyle>
//     <style theme="default"><class name="cls_title_txt" colorText="#333333"/></style>
//     <style theme="dark"><class name="cls_title_txt" colorText="#FFFFFF"/></style>
//   </themeStyle>
#pragma once

#include <pugixml.hpp>

#include "platform/soui/spools.h"
#include "platform/soui/sstring.h"

// The theme the program runs with: "default" for the whole run.
inline SOUI::SStringW CurrentThemeName = L"default";

// Loads the classes of the first "style" child whose "theme" equals CurrentThemeName exactly
// into the pool (null: the application's global style pool). Returns -1 when the node has no
// child element, else 0.
int SelectThemeStyle(pugi::xml_node themeStyle, SOUI::SStylePool* pool);

// The per-layout style pool of a host window: the classes of the layout's "themeStyle"
// section for the current theme, pushed onto the application's style pools while it holds any
// class, so that the layout's "class" attributes resolve against it before the global styles.
class CLayoutThemeStyles {
 public:
  CLayoutThemeStyles();
  ~CLayoutThemeStyles();
  CLayoutThemeStyles(const CLayoutThemeStyles&) = delete;
  CLayoutThemeStyles& operator=(const CLayoutThemeStyles&) = delete;

  // Clears the pool (leaving the stack) and fills it from the layout root's "themeStyle".
  void Refresh(pugi::xml_node layoutRoot);
  SOUI::SStylePool* Pool() const { return pool_; }

 private:
  void Unpush();
  SOUI::SAutoRefPtr<SOUI::SStylePool> pool_;
  bool pushed_ = false;
};
