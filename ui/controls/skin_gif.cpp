/*
 * Decodes a GIF into frames_ for the animation base, which reads the count, the delays and the
 * drawing through these overrides. The file path and the resource path both read raw bytes and end
 * in LoadFromMemory, which replaces the frames and selects frame 0.
 */
#include "ui/controls/skin_gif.h"

#include <fstream>
#include <iterator>

#include "platform/soui/sapp.h"

namespace SOUI {

HRESULT SSkinGif::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"src") == 0) {
    LoadFromResource(value);
    // The attribute is accepted even when the picture cannot be read.
    return S_OK;  // a picture that cannot be read leaves the skin empty; the value is still taken
  }
  return SSkinAni::SetAttribute(name, value, loading);
}

int SSkinGif::GetFrameDelay(int frame) const {
  // A delay of 7 hundredths gives 70 ms.
  return frame >= 0 && frame < GetFrameCount() ? frames_[static_cast<size_t>(frame)].delay * 10 : 0;
}

SIZE SSkinGif::GetSkinSize() const {
  return frames_.empty() || !frames_[0].bitmap ? SIZE{0, 0} : frames_[0].bitmap->Size();
}

int SSkinGif::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  // Reads the whole file into memory before decoding.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return LoadFromMemory(bytes.data(), bytes.size());
}

int SSkinGif::LoadFromMemory(const void* data, size_t size) {
  // Replaces the previous frames with whatever the decode yields.
  frames_ = DecodeGifFrames(data, size);
  SelectActiveFrame(0);
  return GetFrameCount();
}

int SSkinGif::LoadFromResource(const SStringW& src) {
  SStringW type, name;
  // A value without a type is looked up as "gif:" plus the value.
  if (!SplitResId(src, type, name)) type = L"gif", name = src;
  std::string bytes;
  SApplication* app = SApplication::getSingletonPtr();
  // A missing application, a failed read or an empty buffer returns 0 and keeps the current
  // frames.
  if (!app || !app->LoadRawBuffer(type + L":" + name, bytes) || bytes.empty()) return 0;
  return LoadFromMemory(bytes.data(), bytes.size());
}

void SSkinGif::DrawFrame(SRenderTarget& rt, const RECT& rc, int frame, BYTE alpha) const {
  if (frame < 0 || frame >= GetFrameCount()) return;
  SBitmap* bmp = frames_[static_cast<size_t>(frame)].bitmap;
  // The whole frame is stretched over rc.
  if (bmp) rt.DrawBitmap(rc, bmp, RECT{0, 0, bmp->Width(), bmp->Height()}, alpha);
}

}  // namespace SOUI
