/*
 * Loads language tables from XML and answers lookups. SLang holds one table's font faces and, for
 * each context, a map from source text to translation. STranslatorMgr keeps the installed tables
 * in order and asks each in turn, and the free tr goes through the application's manager. A lookup
 * tries the given context, then the unnamed one, and falls back to the source text.
 */
#include "platform/soui/stranslator.h"

#include <cstring>

#include "platform/soui/sapp.h"
#include "platform/soui/sxml.h"

namespace SOUI {

bool SLang::Load(pugi::xml_node language) {
  // A node that is not <language> returns false and leaves the current table untouched.
  if (!language || std::strcmp(language.name(), "language") != 0) return false;
  name_ = XmlAttr(language, "name");
  guid_ = XmlAttr(language, "guid");
  contexts_.clear();
  fonts_.clear();
  for (pugi::xml_node font : language.child("fonts").children("font"))
    fonts_[XmlAttr(font, "name")] = XmlAttr(font, "face");
  for (pugi::xml_node ctx : language.children("context")) {
    // operator[] merges contexts that share a name; a source repeated within one context keeps the
    // last translation.
    auto& messages = contexts_[XmlAttr(ctx, "name")];
    for (pugi::xml_node msg : ctx.children("message")) {
      const SStringW source = XmlToW(msg.child("source").text().get());
      const SStringW translation = XmlToW(msg.child("translation").text().get());
      // Messages that lack a source or a translation are skipped, so an empty translation never
      // hides the source.
      if (!source.IsEmpty() && !translation.IsEmpty()) messages[source] = translation;
    }
  }
  return true;
}

bool SLang::Translate(const SStringW& source, const SStringW& context, SStringW& out) const {
  for (const SStringW& ctx : {context, SStringW()}) {
    const auto c = contexts_.find(ctx);
    if (c == contexts_.end()) continue;
    const auto m = c->second.find(source);
    if (m != c->second.end()) {
      out = m->second;
      return true;
    }
    // When the requested context is itself unnamed, this stops the loop from searching the unnamed
    // context a second time.
    if (ctx.IsEmpty()) break;
  }
  return false;
}

SStringW SLang::FontFace(const SStringW& fontName) const {
  const auto it = fonts_.find(fontName);
  return it == fonts_.end() ? SStringW() : it->second;
}

size_t SLang::MessageCount() const {
  size_t n = 0;
  for (const auto& [name, messages] : contexts_) n += messages.size();
  return n;
}

void STranslatorMgr::InstallLang(SLang* lang) {
  if (!lang) return;
  for (auto& l : langs_)
    if (lang->GetGuid().IsEmpty() ? l->GetGuid().IsEmpty() && l->GetName() == lang->GetName()
                                  : l->GetGuid() == lang->GetGuid()) {
      l = lang;
      return;
    }
  langs_.emplace_back(lang);
}

bool STranslatorMgr::Translate(const SStringW& source, const SStringW& context, SStringW& out) const {
  // An empty source is never translated.
  if (source.IsEmpty()) return false;
  for (const auto& l : langs_)
    if (l->Translate(source, context, out)) return true;
  return false;
}

SStringW STranslatorMgr::tr(const SStringW& source, const SStringW& context) const {
  SStringW out;
  return Translate(source, context, out) ? out : source;
}

SStringW STranslatorMgr::FontFace(const SStringW& fontName) const {
  // The first installed table that gives a non-empty face wins.
  for (const auto& l : langs_) {
    SStringW face = l->FontFace(fontName);
    if (!face.IsEmpty()) return face;
  }
  return SStringW();
}

SStringW tr(const SStringW& source, const SStringW& context) {
  SApplication* app = SApplication::getSingletonPtr();
  return app ? app->GetTranslator().tr(source, context) : source;
}

}  // namespace SOUI
