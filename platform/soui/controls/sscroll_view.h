// "scrollview": a panel whose children live in a view larger than its client area; the bars
// move the view. "viewSize" is "w,h", each a length, -1 (the children's size) or -2 (the
// client area's size): "-2,-1" wraps the children to the width and scrolls vertically. The
// bars show only when the view does not fit.
#pragma once

#include "platform/soui/controls/spanel.h"

namespace SOUI {

class EventScrollViewOriginChanged : public EventArgs {
  SOUI_EVENT_CLASS(EventScrollViewOriginChanged, EVT_SCROLLVIEW_ORIGINCHANGED, L"on_scrollview_origin_changed")
 public:
  POINT ptOldOrigin{};
  POINT ptNewOrigin{};
};

class EventScrollViewSizeChanged : public EventArgs {
  SOUI_EVENT_CLASS(EventScrollViewSizeChanged, EVT_SCROLLVIEW_SIZECHANGED, L"on_scrollview_size_changed")
 public:
  SIZE szOldViewSize{};
  SIZE szNewViewSize{};
};

class SScrollView : public SPanel {
  SOUI_CLASS_NAME(SScrollView, SPanel, L"scrollview", Window)
 public:
  SScrollView();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SPanel::SetAttribute;

  // The view in pixels, as last laid out.
  SIZE GetViewSize() const { return view_; }
  // Fixes the view size in pixels (as "viewSize" with two lengths would).
  void SetViewSize(SIZE size);
  POINT GetViewOrigin() const { return origin_; }
  void SetViewOrigin(POINT origin);

  // The view rectangle, moved by the scroll position: where the children are laid out.
  RECT GetContentRect() const override;
  void LayoutChildren() override;
  BOOL HandleScroll(BOOL vertical, UINT code, int pos) override;

 protected:
  // The view size for a viewport of portW x portH pixels.
  virtual SIZE MeasureView(int portW, int portH);
  // Measures the view, chooses the bars and sets their ranges; keeps the origin inside.
  void UpdateViewSize();
  // The visible part of the view: the client area less the padding.
  RECT GetViewPort() const { return SWindow::GetContentRect(); }
  void OnClientAreaChanged() override;

 private:
  void OnOriginChanged(POINT old);
  SLayoutSize viewW_{-1.f}, viewH_{-1.f};
  SIZE view_{0, 0};
  POINT origin_{0, 0};
};

}  // namespace SOUI
