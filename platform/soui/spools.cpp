/*
 * Builds and queries the named tables behind layouts: skins created through the application's
 * factory manager, style classes and named values read from XML, fonts cached by description and
 * scale, and default attributes per tag. Skins, styles and values of the same name replace earlier
 * ones. The font cache and the merged-defaults cache are cleared when their inputs change.
 */
#include "platform/soui/spools.h"

#include <set>

#include "platform/soui/sapp.h"
#include "platform/soui/sobject_factory.h"
#include "platform/soui/sxml.h"

namespace SOUI {

SAttrList AttrsOf(pugi::xml_node node) {
  SAttrList out;
  for (pugi::xml_attribute a : node.attributes()) out.emplace_back(XmlToW(a.name()), XmlToW(a.value()));
  return out;
}

// ---- SSkinPool

int SSkinPool::LoadSkins(pugi::xml_node skinNode) {
  int loaded = 0;
  for (pugi::xml_node child : skinNode.children()) {
    if (child.type() != pugi::node_element) continue;
    // Only children whose tag has a factory of the Skin kind and whose object derives from
    // SSkinObjBase are kept; any other created object is released at once.
    SObject* obj = SApplication::getSingleton().GetFactoryMgr().CreateObject(XmlToW(child.name()), Skin);
    auto* skin = dynamic_cast<SSkinObjBase*>(obj);
    if (!skin) {
      if (obj) obj->Release();
      continue;
    }
    skin->InitFromXml(child);
    if (!skin->GetName().IsEmpty()) {
      AddSkin(skin);
      ++loaded;
    }
    // The factory handed over one reference and AddSkin's SAutoRefPtr took its own, so this leaves
    // the pool the only owner, or frees a skin that had no name.
    skin->Release();
  }
  return loaded;
}

void SSkinPool::AddSkin(SSkinObjBase* skin) {
  if (skin) skins_[skin->GetName()] = skin;
}

SSkinObjBase* SSkinPool::GetSkin(const SStringW& name) const {
  const auto it = skins_.find(name);
  return it == skins_.end() ? nullptr : it->second.get();
}

// ---- SStylePool

int SStylePool::Init(pugi::xml_node node) {
  int loaded = 0;
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    const SStringW name = XmlAttr(c, "name");
    if (name.IsEmpty()) continue;
    SAttrList attrs;
    // The name attribute only keys the class and is not stored among its attributes.
    for (auto& a : AttrsOf(c))
      if (a.first != L"name") attrs.push_back(a);
    styles_[name] = std::move(attrs);
    ++loaded;
  }
  return loaded;
}

const SAttrList* SStylePool::GetStyle(const SStringW& name) const {
  const auto it = styles_.find(name);
  return it == styles_.end() ? nullptr : &it->second;
}

// ---- SNamedValues

int SNamedValues::Init(pugi::xml_node node) {
  int loaded = 0;
  for (pugi::xml_attribute a : node.attributes()) {
    const SStringW name = XmlToW(a.name());
    // An attribute called src is skipped and not counted.
    if (name == L"src") continue;
    values_[name] = XmlToW(a.value());
    ++loaded;
  }
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element || XmlAttr(c, "name").IsEmpty()) continue;
    // A value attribute wins over the element's text: <c name="a" value="1">2</c> stores 1.
    values_[XmlAttr(c, "name")] = c.attribute("value") ? XmlAttr(c, "value") : XmlToW(c.text().get());
    ++loaded;
  }
  return loaded;
}

bool SNamedValues::Get(const SStringW& name, SStringW& value) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return false;
  value = it->second;
  return true;
}

// ---- SFontPool

SFontPool::SFontPool() { default_.face = L"微软雅黑"; }

void SFontPool::SetDefaultFont(const SFontDesc& desc) {
  default_ = desc;
  fonts_.clear();
}

void SFontPool::SetDefaultFaceOverride(const SStringW& face) {
  faceOverride_ = face;
  fonts_.clear();
}

SFont* SFontPool::GetFont(const SStringW& desc, int scale) {
  const auto key = std::make_pair(desc, scale);
  const auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  SFontDesc d = default_;
  // The override goes in before Parse, so a face named in the description still wins over it.
  if (!faceOverride_.IsEmpty()) d.face = faceOverride_;
  d.Parse(desc);
  SAutoRefPtr<SFont> font;
  // Attach takes the reference Create returned, so the cache entry is the only owner and the
  // returned pointer stays valid while that entry exists.
  font.Attach(SFont::Create(d, scale));
  fonts_[key] = font;
  return font;
}

// ---- SObjDefAttr

void SObjDefAttr::Init(pugi::xml_node objattr) {
  for (pugi::xml_node c : objattr.children()) {
    if (c.type() != pugi::node_element) continue;
    SAttrList& entry = entries_[XmlToW(c.name()).MakeLower()];
    for (auto& a : AttrsOf(c)) {
      // A tag listed twice merges: a repeated attribute takes the later value in its old place,
      // new ones are appended.
      bool replaced = false;
      for (auto& e : entry)
        if (e.first == a.first) e.second = a.second, replaced = true;
      if (!replaced) entry.push_back(a);
    }
  }
  cache_.clear();
}

const SAttrList& SObjDefAttr::GetDefaults(const SStringW& tag, int type, const SObjectFactoryMgr& factories) const {
  const SStringW key = SStringW(tag).MakeLower();
  const auto cached = cache_.find(key);
  if (cached != cache_.end()) return cached->second;
  SAttrList merged;
  // names keeps the nearest value: with button based on window, button's entry comes first and
  // window's adds only names button lacks. visited ends the walk if base tags loop, and an empty
  // base tag ends it too. The result is cached under the lower-cased tag until Init, Clear or
  // InvalidateCache.
  std::set<SStringW> names, visited;
  // Walk from the tag up its base tags; an attribute already taken from a nearer entry wins.
  for (SStringW t = key; !t.IsEmpty() && visited.insert(t).second; t = factories.GetBaseTagName(t, type).MakeLower()) {
    const auto it = entries_.find(t);
    if (it == entries_.end()) continue;
    for (const auto& a : it->second)
      if (names.insert(a.first).second) merged.push_back(a);
  }
  return cache_[key] = std::move(merged);
}

}  // namespace SOUI
