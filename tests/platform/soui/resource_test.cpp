// Resources: the packed test folder, look-up by "TYPE:NAME", the packer, the file provider,
// the UI definition, and the translator.
#include <cstdlib>
#include <fstream>

#include "platform/soui/swindow.h"
#include "soui_fixture.h"
#include "tests/support/temp_dir.h"

using namespace SOUI;

using Resources = SouiTest;

namespace {

struct PackedFolder {
  // bytes is declared before provider, so members are destroyed in reverse order and the provider
  // is released while the bytes it reads are still alive.
  std::string bytes;  // the provider reads them in place
  SAutoRefPtr<SResProviderPack> provider;
};

// Runs the packer on the folder's "res"; false when it fails or its pack does not load.
bool PackFolder(const qxtest::TempDir& dir, PackedFolder& out) {
  const std::string pack = (dir / "out.pack").string();
  const std::string command = std::string(SOUI_RESPACK_PATH) + " " + (dir / "res").string() + " " + pack;
  // A non-zero exit status fails the pack, as with the case clash and the broken image below.
  if (std::system(command.c_str()) != 0) return false;
  out.bytes = qxtest::ReadFile(pack);
  out.provider.Attach(new SResProviderPack());
  // The result is that of Init, so a pack the provider cannot read also gives false.
  return out.provider->Init(out.bytes.data(), out.bytes.size());
}

}  // namespace

TEST_F(Resources, LookUpByTypeAndNameIgnoringCase) {
  std::string bytes;
  // Type and name both ignore case. bytes is overwritten each time and is checked after the loop.
  for (const wchar_t* id : {L"LAYOUT:dlg_main", L"layout:dlg_main", L"Layout:DLG_MAIN"})
    EXPECT_TRUE(app_->LoadRawBuffer(id, bytes)) << U8(id);
  EXPECT_NE(bytes.find("<SOUI"), std::string::npos);
  EXPECT_FALSE(app_->LoadRawBuffer(L"LAYOUT:missing", bytes));
  // Without a colon there is no type, and a type that does not match fails as well.
  EXPECT_FALSE(app_->LoadRawBuffer(L"dlg_main", bytes)) << "no colon, no resource";
  EXPECT_FALSE(app_->LoadRawBuffer(L"PNG:dlg_main", bytes));
  pugi::xml_document doc;
  ASSERT_TRUE(app_->LoadXmlDocument(doc, L"LAYOUT:inc_part"));
  EXPECT_STREQ(doc.document_element().name(), "include");
}

TEST_F(Resources, MalformedPacksAreRefused) {
  // The pack is copied from the embedded test resource between its begin and end symbols.
  std::string pack(reinterpret_cast<const char*>(soui_test_uires_begin),
                   static_cast<size_t>(soui_test_uires_end - soui_test_uires_begin));
  SAutoRefPtr<SResProviderPack> p;
  p.Attach(new SResProviderPack());
  // Only 20 bytes stop inside the index.
  EXPECT_FALSE(p->Init(pack.data(), 20)) << "cut inside the index";
  std::string bad = pack;
  // Changing the first byte breaks the header.
  bad[0] = 'X';
  EXPECT_FALSE(p->Init(bad.data(), bad.size()));
  EXPECT_FALSE(p->Init(pack.data(), pack.size() - 1)) << "the last resource runs past the end";
  // After the three refusals Count is 0, and the same object still loads the whole pack.
  EXPECT_EQ(p->Count(), 0u);
  EXPECT_TRUE(p->Init(pack.data(), pack.size()));
}

TEST_F(Resources, PackerAndFolderProviderAgree) {
  qxtest::TempDir dir("soui-res");
  // The type comes from the folder and the name from the file name without its extension, both
  // case-insensitive, so Layout/one.xml answers LAYOUT/ONE.
  dir.Write("res/Layout/one.xml", "<SOUI/>");
  dir.Write("res/png/Icon.PNG.png", "not really a png");
  dir.Write("res/README", "not a resource");
  PackedFolder packed;
  ASSERT_TRUE(PackFolder(dir, packed));
  SAutoRefPtr<SResProviderFiles> files;
  files.Attach(new SResProviderFiles());
  ASSERT_TRUE(files->Init(dir / "res"));
  for (IResProvider* p : {static_cast<IResProvider*>(packed.provider.get()), static_cast<IResProvider*>(files.get())}) {
    std::string bytes;
    EXPECT_TRUE(p->GetRawBuffer(L"LAYOUT", L"ONE", bytes));
    EXPECT_EQ(bytes, "<SOUI/>");
    // "Icon.PNG.png" loses only ".png", leaving the name "icon.png".
    EXPECT_TRUE(p->GetRawBuffer(L"png", L"icon.png", bytes)) << "only the last extension goes";
    // README sits in the root, not in a type folder, so neither provider lists it.
    EXPECT_FALSE(p->HasResource(L"", L"README"));
  }
  // Two resources that differ only in case cannot both exist.
  dir.Write("res/layout/ONE.xml", "<SOUI/>");
  // layout/ONE.xml next to Layout/one.xml gives LAYOUT/ONE twice, so the packer fails.
  EXPECT_FALSE(PackFolder(dir, packed));
}

TEST_F(Resources, PackerStoresVectorImagesAsPngsOfTheirOwnSize) {
  qxtest::TempDir dir("soui-svg");
  // The SVG is 48 × 32 with a red rectangle over its left 24 px.
  dir.Write("res/png/shape.SVG",
            "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='32'>"
            "<rect width='24' height='32' fill='#FF0000'/></svg>");
  PackedFolder packed;
  ASSERT_TRUE(PackFolder(dir, packed));
  std::string bytes;
  // The name drops the ".SVG" extension, and the stored type is PNG.
  ASSERT_TRUE(packed.provider->GetRawBuffer(L"PNG", L"shape", bytes));
  ASSERT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "stored as a PNG";
  SAutoRefPtr<SBitmap> image;
  image.Attach(SBitmap::Decode(bytes.data(), bytes.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 48);
  EXPECT_EQ(image->Height(), 32);
  EXPECT_EQ(image->PixelAt(5, 5), RGBA(255, 0, 0, 255)) << "the red left half";
  // A top byte of 0 marks the right half as transparent.
  EXPECT_EQ(image->PixelAt(40, 5) >> 24, 0u) << "the transparent right half";
  // An image that cannot be rendered fails the pack instead of shipping broken bytes.
  dir.Write("res/png/broken.svg", "<svg");
  // One broken image fails the whole pack.
  EXPECT_FALSE(PackFolder(dir, packed));
}

TEST_F(Resources, UiDefinitionFillsThePools) {
  EXPECT_TRUE(app_->GetSkin(L"skin_btn_blue"));
  EXPECT_TRUE(app_->GetSkin(L"skin_shadow"));
  EXPECT_FALSE(app_->GetSkin(L"nope"));
  EXPECT_TRUE(app_->GetStyle(L"cls_btn"));
  COLORREF c = 0;
  // "@color/blue" resolves to the same blue the button skin draws.
  ASSERT_TRUE(app_->ParseColorValue(L"@color/blue", c));
  EXPECT_EQ(c, RGBA(0x01, 0x7F, 0xFF, 255));
  EXPECT_FALSE(app_->ParseColorValue(L"@color/none", c));
  EXPECT_EQ(app_->ResolveString(L"@string/product"), L"Tamblevort PDF File Compressor") << "from values:string";
  // An unknown string reference comes back unchanged, whereas an unknown colour reference fails.
  EXPECT_EQ(app_->ResolveString(L"@string/none"), L"@string/none");
  EXPECT_EQ(app_->GetFontPool().GetDefaultDesc().face, L"微软雅黑");
  EXPECT_EQ(app_->GetFontPool().GetDefaultDesc().size, 14);
  EXPECT_FALSE(app_->LoadUiDef(L"uidef:missing"));
}

TEST_F(Resources, LocalPoolsComeBeforeTheGlobalOnes) {
  SAutoRefPtr<SStylePool> local;
  local.Attach(new SStylePool());
  local->AddStyle(L"cls_btn", SAttrList{{L"colorText", L"#00FF00"}});
  // The pushed pool is searched before the global one. Styles apply when the tree is built, so b
  // gets green.
  app_->PushStylePool(local);
  auto root = Build(L"<button name='b' class='cls_btn'/>");
  EXPECT_EQ(root->FindChildByName(L"b")->GetTextColor(), RGBA(0, 255, 0, 255));
  app_->PopStylePool(local);
  auto again = Build(L"<button name='b' class='cls_btn'/>");
  // After the pop, cls_btn resolves globally again and gives white.
  EXPECT_EQ(again->FindChildByName(L"b")->GetTextColor(), RGBA(255, 255, 255, 255));
}

TEST_F(Resources, TranslatorFallsBackToTheUnnamedContextAndTheSource) {
  // tr takes the source text and a context name.
  EXPECT_EQ(tr(L"通用设置", L"text"), L"通用设置") << "nothing installed yet";
  InstallEnglish();
  EXPECT_EQ(app_->GetTranslator().GetLanguage(), L"en");
  EXPECT_EQ(tr(L"通用设置", L"text"), L"Preferences") << "the empty named context falls back to the unnamed one";
  EXPECT_EQ(tr(L"通用设置", L"anything"), L"Preferences");
  // A text with no translation comes back as the source, and empty text stays empty.
  EXPECT_EQ(tr(L"没有翻译", L"text"), L"没有翻译");
  EXPECT_EQ(tr(L"", L"text"), L"");
  // FontFace maps "default" to the Chinese face.
  EXPECT_EQ(app_->GetTranslator().FontFace(L"default"), L"微软雅黑");
  // A second table with its own context wins there and leaves the rest.
  pugi::xml_document doc;
  const char* xml =
      "<language name='en' guid='{other}'><context name='text'><message><source>通用设置</source>"
      "<translation>General</translation></message></context></language>";
  ASSERT_TRUE(doc.load_string(xml));
  SAutoRefPtr<SLang> second;
  second.Attach(new SLang());
  ASSERT_TRUE(second->Load(doc.child("language")));
  app_->GetTranslator().InstallLang(second);
  // Although the second table has its own "text" context, the table installed first still answers.
  EXPECT_EQ(tr(L"通用设置", L"text"), L"Preferences") << "installation order decides";
  EXPECT_EQ(app_->GetTranslator().LangCount(), 2u);
  SAutoRefPtr<SLang> notLang;
  notLang.Attach(new SLang());
  // Load fails when given a missing node.
  EXPECT_FALSE(notLang->Load(doc.child("nothing")));
}

TEST_F(Resources, LayoutTextsAreTranslatedWhenBuilt) {
  InstallEnglish();
  // Translation covers the text attribute, the tip and the element's body text.
  auto root = Build(L"<text name='a' text='通用设置' tip='关闭'/><text name='b'>确定</text><text name='c' text='中文'/>");
  EXPECT_EQ(root->FindChildByName(L"a")->GetWindowText(), L"Preferences");
  // GetWindowText(TRUE) returns the untranslated source.
  EXPECT_EQ(root->FindChildByName(L"a")->GetWindowText(TRUE), L"通用设置");
  EXPECT_EQ(root->FindChildByName(L"a")->GetToolTipText(), L"Close");
  EXPECT_EQ(root->FindChildByName(L"b")->GetWindowText(), L"OK");
  EXPECT_EQ(root->FindChildByName(L"c")->GetWindowText(), L"中文");
  // SetWindowText translates too, so "取消" reads back as "Cancel".
  root->FindChildByName(L"c")->SetWindowText(L"取消");
  EXPECT_EQ(root->FindChildByName(L"c")->GetWindowText(), L"Cancel");
}

TEST_F(Resources, TheProgramsOwnPackHoldsItsLanguageTables) {
  SAutoRefPtr<SResProviderPE> program;
  program.Attach(new SResProviderPE());
  // Init(nullptr) opens the program's own pack, and AddResProvider adds it to the look-up.
  ASSERT_TRUE(program->Init(nullptr));
  app_->AddResProvider(program, nullptr);
  // Each id, under LANG or LANGGLOBAL and in either case, must load a table named "en" with more
  // than ten messages; all three are installed.
  for (const wchar_t* id : {L"LANG:EN", L"lang:en", L"LANGGLOBAL:EN"}) {
    pugi::xml_document doc;
    ASSERT_TRUE(app_->LoadXmlDocument(doc, id)) << U8(id);
    SAutoRefPtr<SLang> lang;
    lang.Attach(new SLang());
    ASSERT_TRUE(lang->Load(doc.child("language"))) << U8(id);
    EXPECT_EQ(lang->GetName(), L"en");
    EXPECT_GT(lang->MessageCount(), 10u);
    app_->GetTranslator().InstallLang(lang);
  }
  EXPECT_EQ(tr(L"通用设置", L"text"), L"Preferences");
  // An unknown text still falls back to its source.
  EXPECT_EQ(tr(L"未知", L"text"), L"未知");
}
