// The toolkit application: one per process, created on the UI thread before any window. It
// owns the object factories (the toolkit's own are registered by the constructor), the
// resource providers, the pools of skins, styles, colours, strings and fonts, the default
// attributes, the translator, the host backend and the main message loop.
#pragma once

#include <list>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "platform/soui/sobject_factory.h"
#include "platform/soui/spools.h"
#include "platform/soui/sresprovider.h"
#include "platform/soui/stranslator.h"

namespace SOUI {

class SWindow;
class SMessageLoop;
class IHostBackend;
class IToolTipFactory;

class SApplication {
 public:
  // hostClassName: the class name of the program's host windows (FindWindow looks it up).
  SApplication(HINSTANCE module, LPCWSTR hostClassName = L"SOUIHOST");
  ~SApplication();
  SApplication(const SApplication&) = delete;
  SApplication& operator=(const SApplication&) = delete;

  static SApplication* getSingletonPtr();
  static SApplication& getSingleton();

  HINSTANCE GetModule() const { return module_; }
  const SStringW& GetHostClassName() const { return hostClassName_; }

  // ---- Objects
  SObjectFactoryMgr& GetFactoryMgr() { return factories_; }
  template <class T>
  bool RegisterWindowClass() {
    defAttrs_.InvalidateCache();
    return factories_.Register<T>();
  }
  template <class T>
  bool RegisterSkinClass() {
    return factories_.Register<T>();
  }
  // A new window of a tag (one reference, owned by the caller), or null.
  SWindow* CreateWindowByName(const SStringW& tag) const;
  const SAttrList& GetObjDefaults(const SStringW& tag, int type) const {
    return defAttrs_.GetDefaults(tag, type, factories_);
  }

  // ---- Resources ("TYPE:NAME"; the newest provider is asked first)
  // Adds a provider (keeping a reference) and, when uidef names one of its resources, loads
  // that UI definition.
  void AddResProvider(IResProvider* provider, LPCWSTR uidef = L"uidef:xml_init");
  void RemoveResProvider(IResProvider* provider);
  bool HasResource(const SStringW& resId) const;
  bool LoadRawBuffer(const SStringW& resId, std::string& out) const;
  bool LoadXmlDocument(pugi::xml_document& doc, const SStringW& resId) const;
  // A decoded image resource (one reference for the caller), or null.
  SBitmap* LoadImage(const SStringW& resId) const;
  // An image attribute ("src"): the picture, or none for an empty value; false when the value
  // names no picture (out is left alone).
  bool LoadImageAttr(const SStringW& value, SAutoRefPtr<SBitmap>& out) const;

  // Reads a UI definition: <uidef> with "font", "skin", "style", "color", "string" and
  // "objattr" sections, each either inline or naming a resource with "src".
  bool LoadUiDef(const SStringW& resId);

  // ---- Pools. Skins and styles are looked up in the pushed pools (newest first), then in
  // the application's own.
  SSkinPool& GetSkinPool() { return *skinPool_; }
  SStylePool& GetStylePool() { return *stylePool_; }
  void PushSkinPool(SSkinPool* pool);
  void PopSkinPool(SSkinPool* pool);
  void PushStylePool(SStylePool* pool);
  void PopStylePool(SStylePool* pool);
  SSkinObjBase* GetSkin(const SStringW& name) const;
  // A skin attribute: the named skin, or none for an empty value; false when the value names no
  // skin (out is left alone).
  bool GetSkinAttr(const SStringW& value, SAutoRefPtr<SSkinObjBase>& out) const;
  const SAttrList* GetStyle(const SStringW& name) const;
  SNamedValues& GetNamedColors() { return colors_; }
  SNamedValues& GetNamedStrings() { return strings_; }
  SFontPool& GetFontPool() { return fonts_; }
  // A colour value, resolving "@color/name" through the named colours.
  bool ParseColorValue(const SStringW& value, COLORREF& out) const;
  // A text value, resolving "@string/name" through the named strings.
  SStringW ResolveString(const SStringW& value) const;

  // ---- Translation
  STranslatorMgr& GetTranslator() { return translator_; }
  SStringW tr(const SStringW& source, const SStringW& context) const { return translator_.tr(source, context); }
  // Applies the installed tables' font rules to the font pool.
  void ApplyFontRules();

  // The built-in render factory (Cairo) and image decoder (gdk-pixbuf).
  const SRenderFactory& GetRenderFactory() const { return renderFactory_; }

  // ---- Hosts
  IHostBackend* GetHostBackend() const { return backend_; }
  // The backend all hosts use from now on (not owned); null restores the offscreen one.
  void SetHostBackend(IHostBackend* backend);
  IToolTipFactory* GetToolTipFactory() const { return tooltipFactory_; }
  void SetToolTipFactory(IToolTipFactory* factory);  // not owned; null restores the default
  // The default scale (percent) of new hosts.
  int GetDefaultScale() const { return scale_; }
  void SetDefaultScale(int scale) { scale_ = scale; }

  // ---- Message loop
  SMessageLoop* GetMsgLoop() const { return msgLoop_.get(); }
  HWND GetMainWnd() const { return mainWnd_; }
  // Runs the main message loop until the main window is destroyed (or WM_QUIT); returns the
  // exit code.
  int Run(HWND mainWnd);

 private:
  void RegisterToolkitClasses();
  static bool ResolveSection(const SApplication& app, pugi::xml_node section, pugi::xml_document& holder,
                             pugi::xml_node& out);

  HINSTANCE module_;
  SStringW hostClassName_;
  SObjectFactoryMgr factories_;
  SObjDefAttr defAttrs_;
  std::list<SAutoRefPtr<IResProvider>> providers_;  // newest first
  SAutoRefPtr<SSkinPool> skinPool_;
  SAutoRefPtr<SStylePool> stylePool_;
  std::list<SSkinPool*> skinPools_;    // pushed, newest first
  std::list<SStylePool*> stylePools_;  // pushed, newest first
  SNamedValues colors_, strings_;
  SFontPool fonts_;
  SRenderFactory renderFactory_;
  STranslatorMgr translator_;
  IHostBackend* backend_ = nullptr;
  std::unique_ptr<IHostBackend> offscreen_;
  IToolTipFactory* tooltipFactory_ = nullptr;
  std::unique_ptr<IToolTipFactory> defaultTooltips_;
  std::unique_ptr<SMessageLoop> msgLoop_;
  HWND mainWnd_ = nullptr;
  int scale_ = 100;
};

}  // namespace SOUI
