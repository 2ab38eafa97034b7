// "gif": an animation skin whose frames and delays are decoded from a GIF ("src": a resource
// "type:name", or a bare name of type "gif").
#pragma once

#include <string>
#include <vector>

#include "platform/soui/sskin.h"
#include "ui/controls/gif_frames.h"

namespace SOUI {

class SSkinGif : public SSkinAni {
  SOUI_CLASS_NAME(SSkinGif, SSkinAni, L"gif", Skin)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;

  int GetFrameCount() const override { return static_cast<int>(frames_.size()); }
  // Milliseconds: the file's delay (hundredths of a second) times ten; 0 for a bad index.
  int GetFrameDelay(int frame) const override;
  // The first frame's size.
  SIZE GetSkinSize() const override;
  const std::vector<GifFrame>& GetFrames() const { return frames_; }

  // Decode a picture file / bytes into the frames; return the frame count (0: not decodable).
  virtual int LoadFromFile(const std::string& path);
  virtual int LoadFromMemory(const void* data, size_t size);
  // Loads the raw resource named by a "src" value.
  int LoadFromResource(const SStringW& src);

 protected:
  void DrawFrame(SRenderTarget& rt, const RECT& rc, int frame, BYTE alpha) const override;

 private:
  std::vector<GifFrame> frames_;
};

}  // namespace SOUI
