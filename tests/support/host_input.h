// Toolkit helpers for tests: synthetic input for hosts (messages as the host backend delivers
// them, sent, or posted for whatever loop runs next), a language table installed from the
// resources, and wide text shown as UTF-8 in failure messages.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/soui/sapp.h"
#include "platform/soui/shostwnd.h"
#include "platform/soui/sxml.h"
#include "platform/win32/message.h"

namespace qxtest {

inline LPARAM At(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

inline POINT CenterOf(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
inline POINT CenterOf(SOUI::SWindow* w) { return CenterOf(w->GetWindowRect()); }

// A click at the centre of a window of a host (laid out already): the pointer moves there, the
// left button goes down and up. post: the messages wait for whatever loop runs next.
inline void ClickCenter(SOUI::SHostWnd& host, SOUI::SWindow* w, bool post = false) {
  const LPARAM at = At(CenterOf(w));
  auto deliver = [&](UINT msg, WPARAM wp) {
    if (post) PostMessageW(host.m_hWnd, msg, wp, at);
    else SendMessageW(host.m_hWnd, msg, wp, at);
  };
  deliver(WM_MOUSEMOVE, 0);
  deliver(WM_LBUTTONDOWN, MK_LBUTTON);
  deliver(WM_LBUTTONUP, 0);
}

// Installs the language table of a resource and makes it the current language.
inline void InstallLanguage(SOUI::SApplication& app, const wchar_t* resId) {
  pugi::xml_document doc;
  ASSERT_TRUE(app.LoadXmlDocument(doc, resId));
  SOUI::SAutoRefPtr<SOUI::SLang> lang;
  lang.Attach(new SOUI::SLang());
  ASSERT_TRUE(lang->Load(doc.child("language")));
  app.GetTranslator().InstallLang(lang);
  app.GetTranslator().SetLanguage(lang->GetName());
}

inline std::string U8(const SOUI::SStringW& w) { return SOUI::WToXml(w); }

}  // namespace qxtest
