#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent, and quiet when everything is already there.
set -euo pipefail

packages=(
  # toolchain and tests
  build-essential cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # core services (libcurl: the header; its runtime, libcurl4, comes with it and is opened when
  # the first transfer is prepared)
  libcurl4-openssl-dev libjsoncpp-dev libpugixml-dev openssl
  # opening folders and web pages in the desktop
  xdg-utils
  # PDF engines
  libgs-dev ghostscript libpoppler-cpp-dev poppler-utils libjpeg-dev libpng-dev
  # image library stand-in
  libmagick++-6.q16-dev libmagickcore-6.q16-6-extra imagemagick
  # palette quantization of PNG outputs (lcms2: the sRGB profile other colour spaces are turned
  # into first), and the command line the image benchmark compares with
  libimagequant-dev liblcms2-dev pngquant
  # media engine (MediaInfoLib is loaded at run time)
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswresample-dev
  libswscale-dev libavdevice-dev ffmpeg libmediainfo0v5
  # locale sources: the media tests make a decimal-comma locale with localedef
  locales
  # toolkit, windows and web views
  libcairo2-dev libpango1.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-common
  fonts-noto-cjk fonts-dejavu-core
  # display for GUI tests
  xvfb xauth xdotool
  # image-to-PDF script runtime
  python3 python3-img2pdf python3-pil
  # the command-line img2pdf the image-to-PDF benchmark compares with
  img2pdf
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
