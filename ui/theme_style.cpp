/*
 * Loads the current theme's style section into a style pool, and keeps a layout's own pool on the
 * application's style stack only while that pool holds classes.
 */
#include "ui/theme_style.h"

#include <string_view>

#include "platform/soui/sapp.h"
#include "platform/soui/sxml.h"

using namespace SOUI;

int SelectThemeStyle(pugi::xml_node themeStyle, SStylePool* pool) {
  if (!themeStyle.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) return -1;
  for (pugi::xml_node style : themeStyle.children()) {
    if (style.type() != pugi::node_element || std::string_view(style.name()) != "style") continue;
    // Sections for other themes, or with no theme, are skipped; the first match stops the loop, so
    // later matches are ignored.
    if (XmlAttr(style, "theme") != CurrentThemeName) continue;
    SStylePool* target = pool;
    if (!target) {
      SApplication* app = SApplication::getSingletonPtr();
      // Without an application nothing is loaded, yet the function still returns 0.
      if (!app) break;
      target = &app->GetStylePool();
    }
    target->Init(style);
    break;
  }
  return 0;
}

// The false adopts the reference the new pool starts with instead of adding another.
CLayoutThemeStyles::CLayoutThemeStyles() : pool_(new SStylePool(), false) {}

CLayoutThemeStyles::~CLayoutThemeStyles() { Unpush(); }

void CLayoutThemeStyles::Unpush() {
  if (!pushed_) return;
  if (SApplication* app = SApplication::getSingletonPtr()) app->PopStylePool(pool_);
  pushed_ = false;
}

void CLayoutThemeStyles::Refresh(pugi::xml_node layoutRoot) {
  if (pool_->GetCount() > 0) {
    pool_->RemoveAll();
    // A filled pool is popped before it is refilled, so a refresh that finds no classes leaves
    // nothing pushed.
    Unpush();
  }
  SelectThemeStyle(layoutRoot.child("themeStyle"), pool_);
  if (pool_->GetCount() > 0 && !pushed_) {
    if (SApplication* app = SApplication::getSingletonPtr()) {
      app->PushStylePool(pool_);
      pushed_ = true;
    }
  }
}
