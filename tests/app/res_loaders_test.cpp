// The language tables and the global definitions as the start-up installs them.
#include "app/res_loaders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/soui/sapp.h"
#include "platform/soui/srender.h"
#include "platform/soui/sxml.h"
#include "tests/app/app_fixture.h"
#include "ui/theme_style.h"

using namespace SOUI;

TEST_F(AppTest, LanguageTablesTranslateCodeAndLayoutTexts) {
  EXPECT_EQ(app_->GetTranslator().GetLanguage(), L"en");
  EXPECT_EQ(app_->GetTranslator().LangCount(), 2u);
  struct Case {
    const wchar_t* source;
    const wchar_t* english;
  };
  const Case cases[] = {
      {L"通用设置", L"Preferences"},                                                   // the program's table
      {L"版本号：v", L"Version: v"},                                                   // the shared table
      {L"检测到程序不完整，请重新下载安装！", L"The program is incomplete. Please download and install it again!"},
      {L"   文件名称", L"   File Name"},                                              // leading blanks kept
      {L"文档总页数： ", L"Total: "},                                                 // trailing blank kept
      {L"未知", L"未知"},                                                              // no entry: the source
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(apptest::U8(c.source));
    // Code asks with the context "text", which falls back to the unnamed context.
    EXPECT_EQ(app_->tr(c.source, L"text"), c.english);
    EXPECT_EQ(app_->tr(c.source, L""), c.english);
  }
  // A source differing only by its blanks is another text.
  EXPECT_EQ(app_->tr(L"文件名称 ", L"text"), L"文件名称 ");
  // The font rule of the tables maps the layouts' face.
  EXPECT_EQ(app_->GetTranslator().FontFace(L"default"), L"微软雅黑");
}

TEST_F(AppTest, LanguageLoadReportsAMissingTable) {
  app_->GetTranslator().UninstallAll();
  EXPECT_FALSE(LoadLanguage(L"en", L"lang", L"xx", L"LANGGLOBAL"));
  EXPECT_EQ(app_->tr(L"通用设置", L"text"), L"Preferences");
  EXPECT_EQ(app_->tr(L"版本号：v", L"text"), L"版本号：v");
  app_->GetTranslator().UninstallAll();
  EXPECT_FALSE(LoadLanguage(L"xx", L"lang", L"en", L"LANGGLOBAL"));
  EXPECT_EQ(app_->tr(L"版本号：v", L"text"), L"Version: v");
}

TEST_F(AppTest, GlobalLoadersFillThePools) {
  EXPECT_TRUE(app_->GetSkin(L"gs_btn_blue"));
  EXPECT_TRUE(app_->GetStyle(L"gs_btn_primary"));
  SStringW colour;
  EXPECT_TRUE(app_->GetNamedColors().Get(L"gc_blue", colour));
  // The theme classes of "default" only.
  const SAttrList* mask = app_->GetStyle(L"gts_mask_bkgnd");
  ASSERT_TRUE(mask);
  bool found = false;
  for (const auto& [name, value] : *mask)
    if (name == L"colorBkgnd") found = value == L"#33333388";
  EXPECT_TRUE(found);

  SSouiResourceLoader loader(SSouiResourceLoader::kSkin);
  EXPECT_FALSE(loader.Load(nullptr, L"global_skin"));                  // no colon: no default type
  EXPECT_FALSE(loader.Load(nullptr, L"UIDEFGLOBAL:global:skin"));      // more than two pieces
  EXPECT_FALSE(loader.Load(nullptr, L"UIDEFGLOBAL:missing"));
  SSouiResourceLoader wrongKind(SSouiResourceLoader::kColor);
  EXPECT_FALSE(wrongKind.Load(nullptr, L"UIDEFGLOBAL:global_skin"));  // no <color> root
  EXPECT_TRUE(loader.Load(nullptr, L"uidefglobal:GLOBAL_SKIN"));      // case-insensitive ids
}

// Every picture packed into the program decodes (a skin whose picture does not is drawn as
// nothing, silently): the image folders' files by their resource names.
TEST_F(AppTest, EveryPictureOfTheResourcesDecodes) {
  namespace fs = std::filesystem;
  int pictures = 0;
  for (const char* type : {"png", "pngglobal", "icon", "gif"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(QX_TEST_SOURCE_DIR) / "resources" / type)) {
      std::string upper(type);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const SStringW id = SStringW(XmlToW((upper + ":" + entry.path().stem().string()).c_str()));
      SAutoRefPtr<SBitmap> picture;
      picture.Attach(app_->LoadImage(id));
      EXPECT_TRUE(picture && picture->Width() > 0) << entry.path();
      ++pictures;
    }
  }
  EXPECT_GT(pictures, 0);
}
