// Skins: named pictures that windows draw for their background or parts, one look per state
// (normal, hover, pushed, disabled; check boxes add four checked states).
#pragma once

#include <vector>

#include "platform/soui/sattr.h"
#include "platform/soui/sobject.h"
#include "platform/soui/srender.h"

namespace SOUI {

class SSkinObjBase : public SObject {
  SOUI_CLASS_NAME(SSkinObjBase, SObject, L"skinObjBase", Skin)
 public:
  // Draws the look of a state (an index, see SWindow::GetSkinState) into the rectangle.
  void Draw(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha = 255) const;
  // The natural size of one state's picture; 0 x 0 for skins without one.
  virtual SIZE GetSkinSize() const { return SIZE{0, 0}; }
  virtual int GetStates() const { return 1; }

  const SStringW& GetName() const { return name_; }
  void SetName(const SStringW& name) { name_ = name; }
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;

 protected:
  virtual void DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const = 0;

  SStringW name_;
  BYTE alpha_ = 255;
};

// A strip of equally sized pictures, one per state ("src", "states", "vertical", "tile").
class SSkinImgList : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist", Skin)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  SIZE GetSkinSize() const override;
  int GetStates() const override { return states_; }
  void SetImage(SBitmap* bmp) { image_ = bmp; }
  SBitmap* GetImage() const { return image_; }

 protected:
  void DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const override;
  // The part of the strip that holds a state.
  RECT StateRect(int state) const;

  SAutoRefPtr<SBitmap> image_;
  int states_ = 1;
  bool vertical_ = false;
  bool tile_ = false;
};

// An image list drawn as a nine-grid: "margin" (l,t,r,b) keeps the edges unstretched.
class SSkinImgFrame : public SSkinImgList {
  SOUI_CLASS_NAME(SSkinImgFrame, SSkinImgList, L"imgframe", Skin)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;

 protected:
  void DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const override;
  RECT margin_{};
};

// Plain colours per state with rounded corners: "normal", "hover", "pushdown", "disable"
// (missing states take "normal"), "cornerSize" ("16" or "16,16"), "border" colour.
class SSkinColorRect : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinColorRect, SSkinObjBase, L"colorrect", Skin)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  int GetStates() const override { return 4; }

 protected:
  void DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const override;
  COLORREF colors_[4] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
  COLORREF border_ = CR_INVALID;
  POINT corner_{0, 0};
};

// A soft shadow frame around an inner rectangle: "size" (shadow width), "color" (darkest
// shadow colour), "cornerSize", and "fill" (colour of the inner rectangle, none by default).
class SSkinShadow : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinShadow, SSkinObjBase, L"shadow", Skin)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;

 protected:
  void DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const override;
  int size_ = 7;
  COLORREF color_ = RGBA(0, 0, 0, 0x40);
  COLORREF fill_ = CR_INVALID;
  POINT corner_{4, 4};
};

// The base of animated skins: a picture per frame, each shown for its own delay. Derived
// skins supply the frames; the base keeps the active one.
class SSkinAni : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinAni, SSkinObjBase, L"skinani", Skin)
 public:
  virtual int GetFrameCount() const = 0;
  // Milliseconds the frame stays.
  virtual int GetFrameDelay(int frame) const = 0;
  int GetActiveFrame() const { return active_; }
  void SelectActiveFrame(int frame) { active_ = GetFrameCount() > 0 ? ((frame % GetFrameCount()) + GetFrameCount()) % GetFrameCount() : 0; }
  void ActiveNextFrame() { SelectActiveFrame(active_ + 1); }

 protected:
  // Animated skins have one look for every state: the active frame.
  void DrawState(SRenderTarget& rt, const RECT& rc, int state, BYTE alpha) const override {
    DrawFrame(rt, rc, active_, alpha);
  }
  virtual void DrawFrame(SRenderTarget& rt, const RECT& rc, int frame, BYTE alpha) const = 0;

 private:
  int active_ = 0;
};

}  // namespace SOUI
