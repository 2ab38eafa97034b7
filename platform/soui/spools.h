// The named tables that layouts refer to: skins, style classes, colours, strings, fonts, and
// the default attributes of each tag ("objattr").
#pragma once

#include <map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/soui/sobject.h"
#include "platform/soui/srender.h"
#include "platform/soui/sskin.h"

namespace SOUI {

class SObjectFactoryMgr;

// An ordered list of attributes, as a style class or a default entry holds them.
using SAttrList = std::vector<std::pair<SStringW, SStringW>>;
SAttrList AttrsOf(pugi::xml_node node);

// Skins by name, created from a <skin> element whose children are skin tags.
class SSkinPool : public SObject {
 public:
  // Returns how many skins were loaded; children of unknown tags or without a name are skipped.
  int LoadSkins(pugi::xml_node skinNode);
  void AddSkin(SSkinObjBase* skin);  // keeps a reference; a skin of the same name is replaced
  SSkinObjBase* GetSkin(const SStringW& name) const;
  void RemoveAll() { skins_.clear(); }
  size_t GetCount() const { return skins_.size(); }

 private:
  std::map<SStringW, SAutoRefPtr<SSkinObjBase>> skins_;
};

// Style classes by name: <class name="..." attr="..."/> children of a node.
class SStylePool : public SObject {
 public:
  int Init(pugi::xml_node node);
  void AddStyle(const SStringW& name, const SAttrList& attrs) { styles_[name] = attrs; }
  const SAttrList* GetStyle(const SStringW& name) const;
  void RemoveAll() { styles_.clear(); }
  size_t GetCount() const { return styles_.size(); }

 private:
  std::map<SStringW, SAttrList> styles_;
};

// Named values: children <x name="n" value="v"/> or attributes n="v" of a node.
class SNamedValues {
 public:
  int Init(pugi::xml_node node);
  bool Get(const SStringW& name, SStringW& value) const;
  void Set(const SStringW& name, const SStringW& value) { values_[name] = value; }

 private:
  std::map<SStringW, SStringW> values_;
};

// Fonts by description and scale. A description names only what differs from the default font
// ("size:14" keeps the default face).
class SFontPool {
 public:
  SFontPool();
  void SetDefaultFont(const SFontDesc& desc);
  const SFontDesc& GetDefaultDesc() const { return default_; }
  // The face of the default font is replaced by a language's font rule ("default" -> face).
  void SetDefaultFaceOverride(const SStringW& face);
  SFont* GetFont(const SStringW& desc, int scale);
  SFont* GetDefaultFont(int scale) { return GetFont(SStringW(), scale); }

 private:
  SFontDesc default_;
  SStringW faceOverride_;
  std::map<std::pair<SStringW, int>, SAutoRefPtr<SFont>> fonts_;
};

// Default attributes by tag, from the "objattr" section of the UI definition. The defaults of
// a tag are its own entry completed by the entries of its base tags, the nearer one winning.
class SObjDefAttr {
 public:
  void Init(pugi::xml_node objattr);
  void Clear() { entries_.clear(), cache_.clear(); }
  // The merged defaults for a tag; empty when neither it nor a base tag has an entry.
  const SAttrList& GetDefaults(const SStringW& tag, int type, const SObjectFactoryMgr& factories) const;
  void InvalidateCache() { cache_.clear(); }

 private:
  std::map<SStringW, SAttrList> entries_;  // by lower-cased tag
  mutable std::map<SStringW, SAttrList> cache_;
};

}  // namespace SOUI
