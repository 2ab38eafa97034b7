// The translator: language tables that map source texts to translations, by context.
//
//   <language name="en" guid="...">
//     <fonts><font name="default" face="微软雅黑"/></fonts>
//     <context name="">
//       <message><source>通用设置</source><translation>Preferences</translation></message>
//     </context>
//   </language>
//
// A text is looked up in the named context first and then in the unnamed one, through every
// installed table in installation order; without a translation the source text is used.
#pragma once

#include <map>
#include <vector>

#include <pugixml.hpp>

#include "platform/soui/sobject.h"

namespace SOUI {

class SLang : public SObject {
 public:
  // Reads a <language> element; false when the element is not one.
  bool Load(pugi::xml_node language);
  const SStringW& GetName() const { return name_; }
  const SStringW& GetGuid() const { return guid_; }
  bool Translate(const SStringW& source, const SStringW& context, SStringW& out) const;
  // The face that a font rule gives a font name ("default"), or empty.
  SStringW FontFace(const SStringW& fontName) const;
  size_t MessageCount() const;

 private:
  SStringW name_, guid_;
  std::map<SStringW, std::map<SStringW, SStringW>> contexts_;  // context -> source -> translation
  std::map<SStringW, SStringW> fonts_;
};

class STranslatorMgr {
 public:
  // Installs a table (a table with the same guid, or the same name when it has no guid, is
  // replaced). Keeps a reference.
  void InstallLang(SLang* lang);
  void UninstallAll() { langs_.clear(); }
  size_t LangCount() const { return langs_.size(); }
  void SetLanguage(const SStringW& name) { current_ = name; }
  const SStringW& GetLanguage() const { return current_; }

  bool Translate(const SStringW& source, const SStringW& context, SStringW& out) const;
  // The translation, or the source itself.
  SStringW tr(const SStringW& source, const SStringW& context) const;
  // The face the installed tables map a font name to, or empty.
  SStringW FontFace(const SStringW& fontName) const;

 private:
  std::vector<SAutoRefPtr<SLang>> langs_;
  SStringW current_;
};

// Translates through the application's translator; the source when there is no translation.
SStringW tr(const SStringW& source, const SStringW& context = SStringW());

}  // namespace SOUI
