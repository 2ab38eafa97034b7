// "imgex": an image control that shows a picture loaded in the background from a web address
// (http, https) or a local file ("file:///path"), over the skin the layout gives it as a
// placeholder. The caption bar shows the user's avatar in one:
//   <imgex name="img_head" skin="..." shape="circle" filter="high"/>
//
// Attributes (names in any case):
//   "url"             loads the address (an empty one removes the picture)
//   "url_toconn"      connect time-out in ms (30000)
//   "url_tosend"      send time-out of the fallback download in ms (30000)
//   "url_torecv"      receive time-out in ms, also the whole request's limit (30000)
//   "url_retries"     attempts per load (3)
//   "url_changeLoad"  a number; non-zero: loading the current address again does nothing
//   "keepSkinRatio"   draw the skin scaled down with its own proportions, centred
//   "wndShapeChange"  with the circle shape, clip all painting to the ellipse
//   "filter"          exactly "none", "low", "medium" or "high": smoothing of the picture
//   "shape"           exactly "none" or "circle": every loaded picture is cut to a disc
//   "tile"            0 stretched (default), 1 at its own size, 2 tiled
//   "keepAspect"      an image from "src" keeps its proportions, centred
// The loads run one after another on the control's own task pool; each posts
// WM_IMAGEWND_LOADED to the host window when its picture is ready, and the window's part
// forwards it here, which repaints the control. Closing the control cancels its loads at once.
#pragma once

#include <memory>

#include "platform/soui/controls/simage_wnd.h"
#include "ui/controls/async_bitmap.h"

namespace SOUI {

class SImageWndEx : public SImageWnd {
  SOUI_CLASS_NAME(SImageWndEx, SImageWnd, L"imgex", Window)
 public:
  SImageWndEx();

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void ApplyScale(int scale) override;

  // Starts loading a picture; an empty address removes the picture.
  void LoadUrl(const SStringW& address);

  const SStringW& GetUrl() const { return url_; }
  const std::shared_ptr<CASyncBitmap>& GetPictureRecord() const { return picture_; }
  ImageShape GetShape() const { return shape_; }
  int GetFilterLevel() const { return filter_; }
  const CLoadFile::Settings& GetLoadSettings() const { return settings_; }
  CTaskPool& GetPool() { return *pool_; }
  // Where the skin goes with "keepSkinRatio" (the skin's proportions, centred).
  RECT SkinRectKeepingRatio() const;

 protected:
  void OnPaint(SRenderTarget& rt) override;
  void OnInitFinished(pugi::xml_node node) override;

 private:
  // Draws a picture over a rectangle with the tile mode and the filter level.
  void DrawPicture(SRenderTarget& rt, SBitmap* bmp, const RECT& dst, bool keepAspect) const;

  std::shared_ptr<CASyncBitmap> picture_;
  std::unique_ptr<CTaskPool> pool_;
  SStringW url_;
  SStringW pendingUrl_;  // "url" read from the layout, loaded once every attribute is known
  bool hasPendingUrl_ = false;
  ImageShape shape_ = ImageShape::None;
  bool changeLoad_ = false;
  bool keepSkinRatio_ = false;
  bool wndShapeChange_ = false;
  CLoadFile::Settings settings_{30000, 30000, 30000, 3};
  int filter_ = 0;  // 0 none, 1 low, 2 medium, 3 high
  int tile_ = 0;    // 0 stretched, 1 own size, 2 tiled
  bool keepAspect_ = false;
};

}  // namespace SOUI
