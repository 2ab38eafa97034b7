// Packs a resource folder into one blob: soui_respack <folder> <output>.
// Every sub-folder of <folder> is a resource type (upper-cased), every file in it a resource
// named by its file name without the extension. Files directly in <folder> and deeper folders
// are not resources. Two resources whose type and name differ only in case are an error.
// A vector image (".svg") is stored as a PNG rendered at its own size: the program shows its
// images at their own size, and a PNG decodes in a fraction of the time, without the SVG
// renderer's libraries loaded at start-up.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "platform/soui/respack/respack_format.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string type, name;
  fs::path file;
  std::string data;
};

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The PNG of a vector image at its own size; false (with the reason on the standard error) when
// it cannot be rendered.
bool RenderSvgToPng(const fs::path& file, std::string& png) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
  gchar* buffer = nullptr;
  gsize size = 0;
  if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, "compression", "9", nullptr))
    png.assign(buffer, size);
  if (error) std::cerr << "soui_respack: cannot render " << file << ": " << error->message << "\n";
  g_clear_error(&error);
  g_free(buffer);
  if (pixbuf) g_object_unref(pixbuf);
  return size > 0;
}

void PutInt(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: soui_respack <folder> <output>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  std::vector<Entry> entries;
  std::set<std::string> seen;
  std::error_code ec;
  for (const auto& typeDir : fs::directory_iterator(folder, ec)) {
    if (!typeDir.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(typeDir.path(), ec)) {
      if (!file.is_regular_file()) continue;
      Entry e{Upper(typeDir.path().filename().string()), file.path().stem().string(), file.path(), {}};
      if (!seen.insert(e.type + ":" + Upper(e.name)).second) {
        std::cerr << "soui_respack: duplicate resource " << e.type << ":" << e.name << " (" << e.file << ")\n";
        return 1;
      }
      if (Lower(e.file.extension().string()) == ".svg") {
        if (!RenderSvgToPng(e.file, e.data)) return 1;
      } else {
        std::ifstream in(e.file, std::ios::binary);
        if (!in) {
          std::cerr << "soui_respack: cannot read " << e.file << "\n";
          return 1;
        }
        e.data.assign(std::istreambuf_iterator<char>(in), {});
      }
      entries.push_back(std::move(e));
    }
  }
  if (ec) {
    std::cerr << "soui_respack: cannot list " << folder << ": " << ec.message() << "\n";
    return 1;
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return std::tie(a.type, a.name) < std::tie(b.type, b.name); });

  std::string header(SOUI::respack::kMagic, sizeof SOUI::respack::kMagic);
  PutInt(header, entries.size(), 4);
  size_t headerSize = header.size();
  for (const auto& e : entries) headerSize += 4 + e.type.size() + 4 + e.name.size() + 16;
  std::uint64_t offset = headerSize;
  for (const auto& e : entries) {
    PutInt(header, e.type.size(), 4);
    header += e.type;
    PutInt(header, e.name.size(), 4);
    header += e.name;
    PutInt(header, offset, 8);
    PutInt(header, e.data.size(), 8);
    offset += e.data.size();
  }
  const fs::path out = argv[2];
  const fs::path tmp = out.string() + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o << header;
    for (const auto& e : entries) o << e.data;
    if (!o) {
      std::cerr << "soui_respack: cannot write " << tmp << "\n";
      return 1;
    }
  }
  fs::rename(tmp, out, ec);
  if (ec) {
    std::cerr << "soui_respack: cannot write " << out << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
