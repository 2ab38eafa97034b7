// The module libraries' page factory: where a module's library is looked for, and that two
// libraries carrying the same code each run their own copy of it.
#include "app/module_library.h"

#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/app_fixture.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;

namespace {

// Whether the process has the library loaded (by the name it was opened with, or its soname).
bool Loaded(const std::string& file) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace

class ModuleLibraryTest : public AppTest {
 protected:
  apptest::DialogScripts dialogs_;
};

TEST_F(ModuleLibraryTest, WithoutTheProgramFolderTheModuleFailsWithItsBoxAndNothingIsOpened) {
  // A library the loader would find by its bare name (on the system's search path), which
  // nothing in this process loads.
  const std::string bareName = "libpoppler-cpp.so.0";
  ASSERT_FALSE(Loaded(bareName));
  std::vector<SStringW> lines;
  dialogs_.Queue([&](SDlgBase& dlg) {
    lines = dynamic_cast<SDlgTipChina&>(dlg).GetLines();
    dlg.EndModal(IDOK);
  });
  EXPECT_FALSE(ModuleLibraryFactory("", bareName)(nullptr, nullptr));
  EXPECT_EQ(dialogs_.Ran(), 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(apptest::U8(lines[0]), "Failed to initialize the module");
  EXPECT_EQ(apptest::U8(lines[1]), bareName + ": the program folder cannot be found");
  EXPECT_FALSE(Loaded(bareName));
}

TEST_F(ModuleLibraryTest, TwoLibrariesCarryingTheSameCodeEachRunTheirOwnCopy) {
  const std::string folder = std::string(QX_TEST_HELPER_DIR) + "/";
  for (const std::string twin : {"a", "b"}) {
    const std::string file = "libapp_twin_module_" + twin + ".so";
    // The library opens (no box) and its entry gives no page.
    EXPECT_FALSE(ModuleLibraryFactory(folder, file)(nullptr, nullptr)) << twin;
  }
  for (const std::string twin : {"a", "b"}) {
    void* library = dlopen((folder + "libapp_twin_module_" + twin + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(library) << twin << " was not opened";
    auto who = reinterpret_cast<const char* (*)()>(dlsym(library, "QxTwinWho"));
    ASSERT_TRUE(who) << twin;
    EXPECT_EQ(who(), twin) << "library " << twin << " runs the other's copy";
    dlclose(library);
  }
  // Nor does the process find their symbols by name.
  EXPECT_FALSE(dlsym(RTLD_DEFAULT, "QxTwinName"));
}
