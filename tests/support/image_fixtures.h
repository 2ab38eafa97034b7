// Image fixtures made by the tests themselves with ImageMagick: seeded synthetic photos, images
// with transparency, animations and broken files. Files are written as bytes by us, so any
// file name works (spaces, "[1]", "%d", Chinese).
#pragma once

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace qxtest {

inline void InitMagickOnce() {
  static const bool done = [] {
    Magick::InitializeMagick(nullptr);
    return true;
  }();
  (void)done;
}

// The path as a wide string, decoding its UTF-8 bytes whatever the process locale.
inline std::wstring WidePath(const std::filesystem::path& p) {
  const std::string s = p.string();
  std::wstring out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    std::uint32_t c = n == 0 ? b : (b & (0x3F >> n));
    for (int k = 1; k <= n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += static_cast<wchar_t>(c);
    i += static_cast<std::size_t>(n) + 1;
  }
  return out;
}

// A wide path as a file-system path (UTF-8 bytes).
inline std::filesystem::path PathFromWide(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return std::filesystem::path(out);
}

inline void WriteBytes(const std::filesystem::path& p, const void* data, std::size_t size) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Whether this ImageMagick build has an encoder for the format.
inline bool CanWrite(const std::string& format) {
  InitMagickOnce();
  MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
  const MagickCore::MagickInfo* info = MagickCore::GetMagickInfo(format.c_str(), ex);
  MagickCore::DestroyExceptionInfo(ex);
  return info && MagickCore::GetImageEncoder(info);
}

// Encodes the image in the given format ("JPEG", "PNG" ...) and writes it to the path.
inline std::filesystem::path SaveImage(Magick::Image image, const std::filesystem::path& p,
                                       const std::string& format, int quality = 0) {
  image.magick(format);
  if (quality > 0) image.quality(static_cast<std::size_t>(quality));
  Magick::Blob blob;
  image.write(&blob);
  WriteBytes(p, blob.data(), blob.length());
  return p;
}

// A "photo": smooth gradients with seeded noise, so encoders see realistic detail and the same
// seed always gives the same pixels.
inline Magick::Image MakePhotoImage(std::size_t width, std::size_t height, unsigned seed = 1) {
  InitMagickOnce();
  std::vector<std::uint8_t> px(width * height * 3);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-24, 24);
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t i = (y * width + x) * 3;
      const int gx = static_cast<int>(x * 255 / (width ? width : 1));
      const int gy = static_cast<int>(y * 255 / (height ? height : 1));
      px[i] = clamp(gx + noise(rng));
      px[i + 1] = clamp(gy + noise(rng));
      px[i + 2] = clamp((((gx + gy) / 2) ^ 0x55) + noise(rng));
    }
  }
  Magick::Image image(width, height, "RGB", Magick::CharPixel, px.data());
  return image;
}

inline std::filesystem::path MakePhoto(const std::filesystem::path& p, std::size_t width, std::size_t height,
                                       unsigned seed = 1, const std::string& format = "JPEG", int quality = 92) {
  return SaveImage(MakePhotoImage(width, height, seed), p, format, quality);
}

// A "screenshot": a window on a desktop gradient with a title bar, lines of antialiased text,
// buttons and a picture, as a screen capture gives it. With shaped, the window alone with its
// rounded corners transparent, as a capture of a shaped window keeps them.
inline Magick::Image MakeScreenshotImage(std::size_t width, std::size_t height, bool shaped = false) {
  InitMagickOnce();
  Magick::Image image;
  image.size(Magick::Geometry(width, height));
  image.read("gradient:#3a6ea5-#0f2a4a");
  image.depth(8);
  image.matte(false);
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  const double m = shaped ? 0 : 24;  // the desktop's margin around the window
  std::list<Magick::Drawable> draw;
  draw.push_back(Magick::DrawableFillColor("#f3f3f3"));
  draw.push_back(Magick::DrawableRectangle(m, m, w - m - 1, h - m - 1));
  draw.push_back(Magick::DrawableFillColor("#2b579a"));
  draw.push_back(Magick::DrawableRectangle(m, m, w - m - 1, m + 30));
  draw.push_back(Magick::DrawableFillColor("#dde6f3"));
  draw.push_back(Magick::DrawableRectangle(m, m + 31, m + 180, h - m - 1));
  for (double x = w - m - 100; x > w - m - 330; x -= 110) {
    draw.push_back(Magick::DrawableFillColor("#e1e1e1"));
    draw.push_back(Magick::DrawableRoundRectangle(x, h - m - 44, x + 96, h - m - 14, 4, 4));
  }
  draw.push_back(Magick::DrawablePointSize(13));
  draw.push_back(Magick::DrawableFillColor("white"));
  draw.push_back(Magick::DrawableText(m + 10, m + 21, "Report - Tamblevort"));
  draw.push_back(Magick::DrawableFillColor("#1b1b1b"));
  int line = 0;
  for (double y = m + 60; y < h - m - 60; y += 20, ++line) {
    draw.push_back(Magick::DrawableText(m + 12, y, "Folder " + std::to_string(line)));
    draw.push_back(Magick::DrawableText(m + 200, y, "Row " + std::to_string(line) +
                                                        ": 3 pages, 1.25MB, compressed to 412.08KB in 0.84 s"));
  }
  image.draw(draw);
  const std::size_t pw = width / 4, ph = height / 4;
  image.composite(MakePhotoImage(pw, ph, 9), static_cast<ssize_t>(width - pw - 40), static_cast<ssize_t>(m + 50));
  image.matte(false);
  if (!shaped) return image;
  // Corners rounded with a radius of 14 pixels: outside the arcs transparent, their edge half so.
  std::vector<std::uint8_t> px(width * height * 4);
  image.write(0, 0, width, height, "RGBA", Magick::CharPixel, px.data());
  const double r = 14;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const double dx = std::max({r - static_cast<double>(x) - 0.5, static_cast<double>(x) + 0.5 - (w - r), 0.0});
      const double dy = std::max({r - static_cast<double>(y) - 0.5, static_cast<double>(y) + 0.5 - (h - r), 0.0});
      const double outside = std::sqrt(dx * dx + dy * dy) - r;  // > 0 beyond the arc
      px[(y * width + x) * 4 + 3] = static_cast<std::uint8_t>(255 * std::clamp(0.5 - outside, 0.0, 1.0));
    }
  return Magick::Image(width, height, "RGBA", Magick::CharPixel, px.data());
}

inline std::filesystem::path MakeScreenshotPng(const std::filesystem::path& p, std::size_t width, std::size_t height,
                                               bool shaped = false) {
  return SaveImage(MakeScreenshotImage(width, height, shaped), p, "PNG");
}

// A PNG whose left half is fully transparent red and whose right half is opaque blue.
inline std::filesystem::path MakeAlphaPng(const std::filesystem::path& p, std::size_t width = 64, std::size_t height = 48) {
  InitMagickOnce();
  std::vector<std::uint8_t> px(width * height * 4);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* q = &px[(y * width + x) * 4];
      const bool left = x < width / 2;
      q[0] = left ? 255 : 0;
      q[1] = 0;
      q[2] = left ? 0 : 255;
      q[3] = left ? 0 : 255;
    }
  Magick::Image image(width, height, "RGBA", Magick::CharPixel, px.data());
  return SaveImage(image, p, "PNG");
}

// An animated GIF of `frames` frames of differently coloured squares.
inline std::filesystem::path MakeAnimatedGif(const std::filesystem::path& p, int frames = 3, std::size_t size = 40) {
  InitMagickOnce();
  static const char* const kColours[] = {"red", "green", "blue", "yellow", "magenta", "cyan"};
  std::list<Magick::Image> list;
  for (int i = 0; i < frames; ++i) {
    Magick::Image f(Magick::Geometry(size, size), Magick::Color(kColours[i % 6]));
    f.animationDelay(10);
    f.magick("GIF");
    list.push_back(f);
  }
  Magick::Blob blob;
  Magick::writeImages(list.begin(), list.end(), &blob, true);
  WriteBytes(p, blob.data(), blob.length());
  return p;
}

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A valid-looking PNG whose header claims width x height but whose data is a few bytes: a
// reader that trusts the header would try to allocate the whole picture.
inline std::filesystem::path MakeHugeHeaderPng(const std::filesystem::path& p, std::uint32_t width = 20000,
                                               std::uint32_t height = 20000) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(Crc32(type + data));
  };
  std::string ihdr = be32(width) + be32(height) + std::string{8, 2, 0, 0, 0};
  // A tiny zlib stream (stored, empty block) standing for the image data.
  std::string idat{0x78, 0x01, 0x01, 0x00, 0x00, static_cast<char>(0xFF), static_cast<char>(0xFF), 0x00, 0x00, 0x00, 0x01};
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
  WriteBytes(p, png.data(), png.size());
  return p;
}

// Reads an image file from its bytes (the path never reaches ImageMagick).
inline Magick::Image LoadImage(const std::filesystem::path& p) {
  InitMagickOnce();
  std::ifstream in(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  Magick::Image image;
  image.quiet(true);
  image.read(Magick::Blob(bytes.data(), bytes.size()));
  return image;
}

inline std::size_t CountFrames(const std::filesystem::path& p) {
  InitMagickOnce();
  std::ifstream in(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<Magick::Image> frames;
  Magick::readImages(&frames, Magick::Blob(bytes.data(), bytes.size()));
  return frames.size();
}

}  // namespace qxtest
