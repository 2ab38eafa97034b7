/*
 * Creates the resource providers and loaders that fill the toolkit application's pools.
 * LoadLanguage installs two language tables; the second is read through a temporary provider over
 * the program's own resources, which is removed again after the font rules are applied. Each
 * SSouiResourceLoader registers one provider on its first load and keeps it until destruction,
 * parsing one root element into the pool its kind selects. InitGlobalResLoaders creates four
 * loaders and loads the global definitions.
 */
#include "app/res_loaders.h"

#include <pugixml.hpp>

#include "platform/soui/sapp.h"
#include "platform/soui/stranslator.h"
#include "ui/theme_style.h"

using namespace SOUI;

SOUI::IResProvider* CreateExeResProvider() {
  auto* provider = new SResProviderPE();
  // Without a running application, the provider is initialised with a null module.
  provider->Init(SApplication::getSingletonPtr() ? SApplication::getSingleton().GetModule() : nullptr);
  return provider;
}

namespace {

// Loads a table resource into a new language object; null when it is missing or malformed.
SAutoRefPtr<SLang> LoadTable(SApplication& app, const SStringW& type, const SStringW& name) {
  SAutoRefPtr<SLang> lang;
  pugi::xml_document doc;
  if (!app.LoadXmlDocument(doc, type + L":" + name)) return lang;
  lang.Attach(new SLang());
  // A document without a valid language root yields null, just as a missing resource does.
  if (!lang->Load(doc.child("language"))) lang = nullptr;
  return lang;
}

}  // namespace

bool LoadLanguage(const SStringW& name1, const SStringW& type1, const SStringW& name2, const SStringW& type2) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return false;
  STranslatorMgr& translator = app->GetTranslator();
  SAutoRefPtr<SLang> first = LoadTable(*app, type1, name1);
  if (first) {
    // Only the first table sets the current language; the second only adds texts.
    translator.SetLanguage(first->GetName());
    translator.InstallLang(first);
  }
  SAutoRefPtr<IResProvider> exe;
  exe.Attach(CreateExeResProvider());
  // Present only while the second table is read and the font rules are applied, then removed
  // below.
  app->AddResProvider(exe, nullptr);
  SAutoRefPtr<SLang> second = LoadTable(*app, type2, name2);
  if (second) translator.InstallLang(second);
  app->ApplyFontRules();
  app->RemoveResProvider(exe);
  // Both tables are attempted even when the first fails; the result reports both.
  return first && second;
}

namespace SOUI {

SSouiResourceLoader::~SSouiResourceLoader() {
  // Skipped when the application is already gone; the reference itself is released by the smart
  // pointer.
  if (provider_ && SApplication::getSingletonPtr()) SApplication::getSingleton().RemoveResProvider(provider_);
}

bool SSouiResourceLoader::Load(HINSTANCE module, const SStringW& id) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return false;
  if (!provider_) {
    provider_.Attach(new SResProviderPE());
    app->AddResProvider(provider_, nullptr);
  }
  // Each call re-points the same provider at the given module.
  provider_->Init(module);
  const int colon = id.Find(L':');
  // The provider is registered before this check. UIDEFGLOBAL:global_skin passes; a:b:c, with a
  // second colon, and an id without a colon both return false.
  if (colon < 0 || id.Find(L':', colon + 1) >= 0) return false;
  pugi::xml_document doc;
  if (!app->LoadXmlDocument(doc, id)) return false;
  static const char* const kRoots[] = {"style", "themeStyle", "skin", "color", "string"};
  // The kind indexes kRoots, so it must lie between kStyle and kString, that is 0 to 4.
  if (kind_ < 0 || kind_ > kString) return false;
  const pugi::xml_node root = doc.child(kRoots[kind_]);
  if (!root) return false;
  switch (kind_) {
    case kStyle: app->GetStylePool().Init(root); break;
    case kThemeStyle: SelectThemeStyle(root, nullptr); break;
    case kSkin: app->GetSkinPool().LoadSkins(root); break;
    case kColor: app->GetNamedColors().Init(root); break;
    case kString: app->GetNamedStrings().Init(root); break;
  }
  return true;
}

}  // namespace SOUI

// Releases in this order instead of the default reverse declaration order (color, string,
// themeStyle, style, skin).
CGlobalResLoaders::~CGlobalResLoaders() {
  skin.reset();
  style.reset();
  string.reset();
  color.reset();
  themeStyle.reset();
}

void InitGlobalResLoaders(CGlobalResLoaders& holder, HINSTANCE module, const SStringW& /*theme*/) {
  // No string loader is created, so holder.string stays empty. Load results are not checked, so a
  // missing definition leaves its pool unchanged.
  holder.skin = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kSkin);
  holder.style = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kStyle);
  holder.color = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kColor);
  holder.themeStyle = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kThemeStyle);
  holder.skin->Load(module, L"UIDEFGLOBAL:global_skin");
  holder.style->Load(module, L"UIDEFGLOBAL:global_style");
  holder.color->Load(module, L"UIDEFGLOBAL:global_color");
  holder.themeStyle->Load(module, L"UIDEFGLOBAL:global_theme_style");
}
