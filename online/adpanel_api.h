// The interface between the program and the advert library (libadpanel.so in the program
// folder). The library decides what the advert page shows, what a click in it does and which
// status texts the page displays; the program loads the library, hands it its side of the
// interface and forwards the page's clicks. Operations are listed in the order of the
// library's interface.
//
// Program and library are built together with one compiler and standard library, so the
// interfaces pass standard wide strings.
#pragma once

#include <string>

// The program's side, registered with the manager once.
class IBLLAdvertiseMgrInterface {
 public:
  // A status text for the advert page. The library may call it on any of its threads.
  virtual void SetAdStatus(const std::wstring& text) = 0;
  virtual ~IBLLAdvertiseMgrInterface() = default;
  // Binds the page's script function "adClick"; true when bound.
  virtual bool BindJsFunctions() = 0;
};

// The library's advert manager.
class IBLLAdvertiseMgr {
 public:
  // A click in the advert page: the three texts the page passed to "adClick".
  virtual void OnAdClick(const std::wstring& text1, const std::wstring& text2, const std::wstring& text3) = 0;
  virtual void SetUiInterface(IBLLAdvertiseMgrInterface* ui) = 0;
  // The signed-in user's id (empty when nobody is signed in).
  virtual void SetUserId(const std::wstring& userId) = 0;

 protected:
  ~IBLLAdvertiseMgr() = default;
};

// The library's exports. The first gives the manager (the same one until it is released); the
// release ends it, and the library may then be unloaded. The second pair must exist, and the
// program does not call it.
using GetBLLAdvertiseMgrFn = IBLLAdvertiseMgr* (*)();
using ReleaseBLLAdvertiseMgrFn = void (*)();
inline constexpr char kAdvertGetExport[] = "getBLLAdvertiseMgrDLL";
inline constexpr char kAdvertGetExport2[] = "getBLLAdvertiseMgrDLL2";
inline constexpr char kAdvertReleaseExport[] = "releaseBLLAdvertiseMgrDLL";
inline constexpr char kAdvertReleaseExport2[] = "releaseBLLAdvertiseMgrDLL2";
inline constexpr char kAdvertLibraryName[] = "libadpanel.so";
