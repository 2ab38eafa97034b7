// A toolkit application over the test resources (tests/platform/soui/res, packed at build
// time like the program's resources/).
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "platform/soui/sapp.h"
#include "platform/soui/sresprovider.h"
#include "platform/soui/sxml.h"
#include "tests/support/host_input.h"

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
    ASSERT_NO_FATAL_FAILURE(qxtest::InstallLanguage(*app_, L"lang:en"));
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

using qxtest::U8;
