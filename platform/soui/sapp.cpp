/*
 * Implements the process-wide application object. The constructor records itself in a file-level
 * pointer that getSingletonPtr and getSingleton read, points the backend and tooltip factory at
 * the owned defaults, and registers the toolkit's classes. Resource ids are split into type and
 * name and offered to the providers in list order, newest first, and the first that answers wins.
 * LoadXmlDocument, LoadImage and LoadUiDef all build on LoadRawBuffer. Skin and style lookups walk
 * the pushed pools before the application's own, and Run records the main window only while the
 * loop runs.
 */
#include "platform/soui/sapp.h"

#include <algorithm>
#include <cstring>

#include "platform/soui/controls/scontrols.h"
#include "platform/soui/shost_backend.h"
#include "platform/soui/smsgloop.h"
#include "platform/soui/sskin_scrollbar.h"
#include "platform/soui/stooltip.h"
#include "platform/soui/swindow.h"
#include "platform/soui/sxml.h"

namespace SOUI {

namespace {
// Set by the constructor and cleared by the destructor. getSingleton dereferences it unchecked, so
// it must not be called before an application exists or after it is destroyed.
SApplication* g_app = nullptr;
}  // namespace

SApplication* SApplication::getSingletonPtr() { return g_app; }
SApplication& SApplication::getSingleton() { return *g_app; }

// A null hostClassName falls back to the same name as the default argument. The owned offscreen
// backend and default tooltip factory are built here, before the body points backend_ and
// tooltipFactory_ at them.
SApplication::SApplication(HINSTANCE module, LPCWSTR hostClassName)
    : module_(module),
      hostClassName_(hostClassName ? hostClassName : L"SOUIHOST"),
      skinPool_(new SSkinPool(), false),
      stylePool_(new SStylePool(), false),
      offscreen_(std::make_unique<SOffscreenBackend>()),
      defaultTooltips_(std::make_unique<SToolTipRecorderFactory>()),
      msgLoop_(std::make_unique<SMessageLoop>()) {
  g_app = this;
  backend_ = offscreen_.get();
  tooltipFactory_ = defaultTooltips_.get();
  RegisterToolkitClasses();
}

SApplication::~SApplication() {
  // Skins and styles may hold images; drop them while the application still answers.
  skinPool_->RemoveAll();
  stylePool_->RemoveAll();
  // Cleared only while it still names this instance, so destroying an older application after a
  // newer one took over leaves the newer one reachable.
  if (g_app == this) g_app = nullptr;
}

void SApplication::RegisterToolkitClasses() {
  factories_.Register<SWindow>();
  factories_.Register<SStatic>();
  factories_.Register<SButton>();
  factories_.Register<SImageButton>();
  factories_.Register<SCheckBox>();
  factories_.Register<SRadioBox>();
  factories_.Register<SImageWnd>();
  factories_.Register<SIconWnd>();
  factories_.Register<SProgress>();
  factories_.Register<SCaption>();
  factories_.Register<STabPage>();
  factories_.Register<STabCtrl>();
  factories_.Register<SSkinImgList>();
  factories_.Register<SSkinImgFrame>();
  factories_.Register<SSkinColorRect>();
  factories_.Register<SSkinShadow>();
  factories_.Register<SSkinScrollbar>();
  factories_.Register<SPanel>();
  factories_.Register<SScrollView>();
  factories_.Register<SListView>();
  factories_.Register<SHeaderCtrl>();
  factories_.Register<SListBox>();
  // SComboBase goes in through RegisterFactory with a TplSAbstractFactory instead of Register<T>.
  factories_.RegisterFactory(TplSAbstractFactory<SComboBase>());
  factories_.Register<SComboBox>();
  factories_.Register<SRichEdit>();
  factories_.Register<SEdit>();
  factories_.Register<SSliderBar>();
}

SWindow* SApplication::CreateWindowByName(const SStringW& tag) const {
  SObject* obj = factories_.CreateObject(tag, Window);
  auto* wnd = dynamic_cast<SWindow*>(obj);
  // CreateObject may return an object of the Window kind that is not an SWindow. That object is
  // released, so the caller gets either a window with its one reference or null, and nothing
  // leaks.
  if (!wnd && obj) obj->Release();
  return wnd;
}

// ---- Resources

void SApplication::AddResProvider(IResProvider* provider, LPCWSTR uidef) {
  if (!provider) return;
  // Putting the provider at the front gives the newest-first order that HasResource and
  // LoadRawBuffer search. A null or empty uidef skips loading, and a failed LoadUiDef is not
  // reported.
  providers_.emplace_front(provider);
  if (uidef && *uidef) LoadUiDef(uidef);
}

void SApplication::RemoveResProvider(IResProvider* provider) {
  // Removes every entry holding this provider, including duplicates from repeated adds.
  providers_.remove_if([provider](const SAutoRefPtr<IResProvider>& p) { return p.get() == provider; });
}

bool SApplication::HasResource(const SStringW& resId) const {
  SStringW type, name;
  if (!SplitResId(resId, type, name)) return false;
  return std::any_of(providers_.begin(), providers_.end(), [&](const auto& p) { return p->HasResource(type, name); });
}

bool SApplication::LoadRawBuffer(const SStringW& resId, std::string& out) const {
  SStringW type, name;
  if (!SplitResId(resId, type, name)) return false;
  // The first provider that has the buffer wins, so an older provider with the same TYPE:NAME is
  // never asked.
  for (const auto& p : providers_)
    if (p->GetRawBuffer(type, name, out)) return true;
  return false;
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const SStringW& resId) const {
  std::string bytes;
  // Also fails when the bytes parse but give no root element, so callers can use
  // document_element() without checking it.
  return LoadRawBuffer(resId, bytes) && XmlLoad(doc, bytes.data(), bytes.size()) && doc.document_element();
}

SBitmap* SApplication::LoadImage(const SStringW& resId) const {
  std::string bytes;
  // Null when either the read or the decode fails.
  return LoadRawBuffer(resId, bytes) ? SBitmap::Decode(bytes.data(), bytes.size()) : nullptr;
}

bool SApplication::LoadImageAttr(const SStringW& value, SAutoRefPtr<SBitmap>& out) const {
  SBitmap* bmp = value.IsEmpty() ? nullptr : LoadImage(value);
  if (!bmp && !value.IsEmpty()) return false;
  // An empty value clears out and succeeds. A value that names no picture returns above, leaving
  // out alone. Attach takes over the reference LoadImage returned.
  out.Attach(bmp);
  return true;
}

bool SApplication::ResolveSection(const SApplication& app, pugi::xml_node section, pugi::xml_document& holder,
                                  pugi::xml_node& out) {
  // out starts as the inline section, which is used when there is no src. With src, out points
  // into holder, so holder must outlive every use of out. If that document cannot be loaded, false
  // is returned.
  out = section;
  const SStringW src = XmlAttr(section, "src");
  if (src.IsEmpty()) return true;
  if (!app.LoadXmlDocument(holder, src)) return false;
  out = holder.document_element();
  return true;
}

bool SApplication::LoadUiDef(const SStringW& resId) {
  pugi::xml_document doc;
  if (!LoadXmlDocument(doc, resId)) return false;
  const pugi::xml_node root = doc.document_element();
  if (pugi::xml_node font = root.child("font")) {
    SFontDesc desc = fonts_.GetDefaultDesc();
    if (font.attribute("face")) desc.face = XmlAttr(font, "face");
    // Only the attributes that are present override the current default, and a size that is not a
    // number keeps the old size.
    if (font.attribute("size")) desc.size = ParseIntOr(XmlAttr(font, "size"), desc.size);
    fonts_.SetDefaultFont(desc);
  }
  // Colours and strings first: skins and styles may name them.
  const char* order[] = {"color", "string", "skin", "style", "objattr"};
  for (const char* name : order) {
    pugi::xml_document holder;
    pugi::xml_node section;
    // Sections run in this fixed order, whatever their order in the document. A missing section,
    // or a src that cannot be loaded, is skipped without failing the whole definition. holder
    // lives for one pass, so each resolved section is valid only during its own Init.
    if (!root.child(name) || !ResolveSection(*this, root.child(name), holder, section)) continue;
    if (!std::strcmp(name, "color")) colors_.Init(section);
    else if (!std::strcmp(name, "string")) strings_.Init(section);
    else if (!std::strcmp(name, "skin")) skinPool_->LoadSkins(section);
    else if (!std::strcmp(name, "style")) stylePool_->Init(section);
    else defAttrs_.Init(section);
  }
  // True once the document loaded, even if sections were skipped.
  return true;
}

// ---- Pools

void SApplication::PushSkinPool(SSkinPool* pool) { skinPools_.push_front(pool); }
// list::remove drops every occurrence of the pool, not only its newest push. Pools are kept as raw
// pointers without a reference.
void SApplication::PopSkinPool(SSkinPool* pool) { skinPools_.remove(pool); }
void SApplication::PushStylePool(SStylePool* pool) { stylePools_.push_front(pool); }
void SApplication::PopStylePool(SStylePool* pool) { stylePools_.remove(pool); }

SSkinObjBase* SApplication::GetSkin(const SStringW& name) const {
  for (SSkinPool* p : skinPools_)
    if (SSkinObjBase* s = p->GetSkin(name)) return s;
  // The pushed pools are searched newest first, and the application's pool is the last resort.
  return skinPool_->GetSkin(name);
}

bool SApplication::GetSkinAttr(const SStringW& value, SAutoRefPtr<SSkinObjBase>& out) const {
  SSkinObjBase* skin = value.IsEmpty() ? nullptr : GetSkin(value);
  if (!skin && !value.IsEmpty()) return false;
  // An empty value clears out and succeeds. A name with no skin returns above, leaving out alone.
  out = skin;
  return true;
}

const SAttrList* SApplication::GetStyle(const SStringW& name) const {
  for (SStylePool* p : stylePools_)
    if (const SAttrList* s = p->GetStyle(name)) return s;
  return stylePool_->GetStyle(name);
}

bool SApplication::ParseColorValue(const SStringW& value, COLORREF& out) const {
  SStringW v(value);
  v.Trim();
  if (v.StartsWith(L"@color/")) {
    SStringW named;
    // "@color/" is 7 characters long. An unknown name fails instead of being parsed as a literal.
    // The named value goes through ParseColor, so it must be a literal colour, not another
    // reference.
    return colors_.Get(v.Mid(7), named) && ParseColor(named, out);
  }
  return ParseColor(v, out);
}

SStringW SApplication::ResolveString(const SStringW& value) const {
  SStringW named;
  // "@string/" is 8 characters long. An unknown name returns the value unchanged, prefix included.
  // Unlike ParseColorValue, the value is not trimmed first.
  if (value.StartsWith(L"@string/") && strings_.Get(value.Mid(8), named)) return named;
  return value;
}

void SApplication::ApplyFontRules() { fonts_.SetDefaultFaceOverride(translator_.FontFace(L"default")); }

// ---- Hosts and loop

void SApplication::SetHostBackend(IHostBackend* backend) { backend_ = backend ? backend : offscreen_.get(); }

void SApplication::SetToolTipFactory(IToolTipFactory* factory) {
  tooltipFactory_ = factory ? factory : defaultTooltips_.get();
}

int SApplication::Run(HWND mainWnd) {
  mainWnd_ = mainWnd;
  // mainWnd_ is set only while the loop runs, so GetMainWnd gives null before and after.
  const int code = msgLoop_->Run();
  mainWnd_ = nullptr;
  return code;
}

}  // namespace SOUI
