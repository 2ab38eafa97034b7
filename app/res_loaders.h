// Making the program's resources available beyond the toolkit's own mechanisms: the English
// language tables, and the loaders of the shared skin, style, colour and theme-style
// definitions ("UIDEFGLOBAL:global_*"). Called by the start-up after the toolkit application,
// the program's resource provider with "uidef:xml_init" and the translator exist, and before any
// window is created.
#pragma once

#include <memory>

#include "platform/soui/sresprovider.h"
#include "platform/soui/sstring.h"

// A new provider over the resources built into the running program; one reference for the
// caller.
SOUI::IResProvider* CreateExeResProvider();

// Installs the language tables type1:name1 and type2:name2 (the start-up passes "en", "lang",
// "en", "LANGGLOBAL"); the first one's language name becomes the translator's current language.
// True only when both tables loaded; a missing table leaves its texts untranslated.
bool LoadLanguage(const SOUI::SStringW& name1, const SOUI::SStringW& type1, const SOUI::SStringW& name2,
                  const SOUI::SStringW& type2);

namespace SOUI {

// Loads one UI-definition resource of a kind into the toolkit application, through a resource
// provider of its own that it keeps registered until it is destroyed.
class SSouiResourceLoader {
 public:
  enum Kind { kStyle = 0, kThemeStyle = 1, kSkin = 2, kColor = 3, kString = 4 };

  explicit SSouiResourceLoader(int kind) : kind_(kind) {}
  ~SSouiResourceLoader();
  SSouiResourceLoader(const SSouiResourceLoader&) = delete;
  SSouiResourceLoader& operator=(const SSouiResourceLoader&) = delete;

  // id is "TYPE:NAME" (exactly one colon splits it; no default type). False when the id is
  // malformed, the resource is missing or it has no root element of the kind.
  bool Load(HINSTANCE module, const SStringW& id);
  int GetKind() const { return kind_; }

 private:
  int kind_;
  void* reserved_ = nullptr;
  SAutoRefPtr<SResProviderPE> provider_;
};

}  // namespace SOUI

// The loaders the start-up holds for the whole run, released in the order skin, style,
// (string), colour, theme style.
class CGlobalResLoaders {
 public:
  CGlobalResLoaders() = default;
  ~CGlobalResLoaders();
  CGlobalResLoaders(const CGlobalResLoaders&) = delete;
  CGlobalResLoaders& operator=(const CGlobalResLoaders&) = delete;

  std::shared_ptr<SOUI::SSouiResourceLoader> skin;
  std::shared_ptr<SOUI::SSouiResourceLoader> style;
  std::shared_ptr<SOUI::SSouiResourceLoader> themeStyle;
  std::shared_ptr<SOUI::SSouiResourceLoader> string;  // never filled
  std::shared_ptr<SOUI::SSouiResourceLoader> color;
};

// Creates and runs the skin, style, colour and theme-style loaders. The theme argument is not
// used: the theme styles follow CurrentThemeName.
void InitGlobalResLoaders(CGlobalResLoaders& holder, HINSTANCE module, const SOUI::SStringW& theme);
