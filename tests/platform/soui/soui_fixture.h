// A toolkit application over the test resources (tests/platform/soui/res, packed at build
// time like the program's resources/).
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "platform/soui/sapp.h"
#include "platform/soui/sresprovider.h"
#include "platform/soui/sxml.h"

extern "C" {
extern const unsigned char soui_test_uires_begin[];
extern const unsigned char soui_test_uires_end[];
}

class SouiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(nullptr, L"SouiTestHost");
    res_.Attach(new SOUI::SResProviderPack());
    ASSERT_TRUE(res_->Init(soui_test_uires_begin, static_cast<size_t>(soui_test_uires_end - soui_test_uires_begin)));
    app_->AddResProvider(res_, L"uidef:xml_init");
  }
  void TearDown() override { app_.reset(); }

  // Installs the English table of the test resources.
  void InstallEnglish() {
    pugi::xml_document doc;
    ASSERT_TRUE(app_->LoadXmlDocument(doc, L"lang:en"));
    SOUI::SAutoRefPtr<SOUI::SLang> lang;
    lang.Attach(new SOUI::SLang());
    ASSERT_TRUE(lang->Load(doc.child("language")));
    app_->GetTranslator().InstallLang(lang);
    app_->GetTranslator().SetLanguage(lang->GetName());
    app_->ApplyFontRules();
  }

  // A window tree built from markup under a fresh root (not in any host).
  SOUI::SAutoRefPtr<SOUI::SWindow> Build(const wchar_t* xml) {
    SOUI::SAutoRefPtr<SOUI::SWindow> root;
    root.Attach(new SOUI::SWindow());
    root->CreateChildrenFromXml(xml);
    return root;
  }

  std::unique_ptr<SOUI::SApplication> app_;
  SOUI::SAutoRefPtr<SOUI::SResProviderPack> res_;
};

inline std::string U8(const SOUI::SStringW& w) { return SOUI::WToXml(w); }
