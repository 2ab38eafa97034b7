// PDF fixtures made on the spot: text pages and image-heavy pages written by Ghostscript's
// command line from PostScript we generate (the images are JPEGs made by ImageMagick),
// truncated copies, non-PDFs with a .pdf name, and page counts read back with poppler.
#pragma once

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <cstdio>

#include "tests/support/temp_dir.h"

namespace pdffx {

namespace fs = std::filesystem;

// Fixture folders hold only names we choose (no quote), so single quotes suffice.
inline std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

inline bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A folder for fixtures beside the test (in the build tree), deliberately not in the
// temporary folder: Ghostscript lets SAFER jobs read the temporary folder anyway, and the
// page count must work for files anywhere.
class FixtureDir {
 public:
  FixtureDir() {
    std::string tmpl = (fs::current_path() / "pdffx-XXXXXX").string();
    if (char* made = ::mkdtemp(tmpl.data())) path_ = made;
  }
  ~FixtureDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  FixtureDir(const FixtureDir&) = delete;
  FixtureDir& operator=(const FixtureDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

  // PostScript through the gs command line into a PDF. Reading the folder is permitted so
  // that pages can pull in JPEG files.
  fs::path PsToPdf(const std::string& name, const std::string& postscript) const {
    const fs::path ps = path_ / (name + ".ps");
    std::ofstream(ps, std::ios::binary) << postscript;
    const fs::path pdf = path_ / name;
    Sh("gs -q -dSAFER --permit-file-read=" + Q(path_.string() + "/") + " -sDEVICE=pdfwrite -o " + Q(pdf) + " " + Q(ps));
    fs::remove(ps);
    return pdf;
  }

  // Pages of text only.
  fs::path TextPdf(const std::string& name, int pages) const {
    return PsToPdf(name, "%!PS\n/Helvetica findfont 14 scalefont setfont\n1 1 " + std::to_string(pages) +
                             " { /n exch def 20 1 40 { 72 exch 16 mul moveto (Page ) show n 4 string cvs show"
                             " ( of a text-only fixture, line after line.) show } for showpage } for\n");
  }

  // Pages that each show one large photo-like JPEG (cycling through `images` distinct ones).
  fs::path ImagePdf(const std::string& name, int pages, int images = 3) const {
    std::string ps = "%!PS\n/jpegpage { /fn exch def gsave 36 96 translate 540 405 scale /DeviceRGB setcolorspace\n"
                     "<< /ImageType 1 /Width 1600 /Height 1200 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
                     "   /ImageMatrix [1600 0 0 -1200 0 1200] /DataSource fn (r) file /DCTDecode filter >> image\n"
                     "grestore showpage } def\n/jpegs [";
    for (int i = 0; i < images; ++i) {
      const fs::path jpg = Jpeg(i);
      ps += " (" + jpg.string() + ")";
    }
    ps += " ] def\n0 1 " + std::to_string(pages - 1) + " { jpegs length mod jpegs exch get jpegpage } for\n";
    return PsToPdf(name, ps);
  }

  // A photo-like JPEG, made once per folder and seed.
  fs::path Jpeg(int seed) const {
    const fs::path jpg = path_ / ("photo" + std::to_string(seed) + ".jpg");
    if (!fs::exists(jpg))
      Sh("convert -size 1600x1200 -seed " + std::to_string(seed + 1) + " plasma: -quality 92 " + Q(jpg));
    return jpg;
  }

  // The first part of a PDF, cut before its page tree: what a broken download leaves.
  fs::path Truncated(const fs::path& source, const std::string& name) const {
    const std::string bytes = qxtest::ReadFile(source);
    size_t cut = bytes.find("/Type /Pages");
    if (cut == std::string::npos) cut = bytes.size() / 2;
    return Write(name, bytes.substr(0, cut));
  }

  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  fs::path path_;
};

// A UTF-8 path as the program's wide text (paths are handed to the engine this way).
inline std::wstring Wide(const fs::path& p) {
  const std::string s = p.string();
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t v = extra ? (c & (0x3F >> extra)) : c;
    for (int k = 1; k <= extra && i + k < s.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += static_cast<wchar_t>(v);
    i += 1 + extra;
  }
  return out;
}

// Pages as poppler counts them; -1 when poppler cannot read the file (a document locked by a
// password has no pages to ask for).
inline int PopplerPages(const fs::path& pdf) {
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  return doc && !doc->is_locked() ? doc->pages() : -1;
}

inline std::uintmax_t SizeOf(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// A PDF written by hand from its objects (object n is objs[n - 1], object 1 the catalog),
// without compression, with a correct cross-reference table.
inline std::string PdfFromObjects(const std::vector<std::string>& objs) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t off : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A PDF of `pages` empty pages written by hand, without compression: Ghostscript's rewrite
// of it is several times larger, and a few thousand pages keep a job busy for seconds.
inline std::string BlankPagesPdf(int pages) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return PdfFromObjects(objs);
}

// Three pages of text; page 2 may carry a damaged entry, which Ghostscript's rewrite drops
// the page for (a damaged MediaBox), or the rest of the document (a Resources entry that
// opens a string it never closes), while it still reports success.
enum class PageDamage { kNone, kMediaBox, kResources };
inline std::string ThreePagePdf(PageDamage damage) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int page = 1; page <= 3; ++page) {
    const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(page) + ") Tj ET";
    objs.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    const size_t contents = objs.size();
    std::string mediaBox = "[0 0 612 792]", resources = "<< /Font << /F1 3 0 R >> >>";
    if (page == 2 && damage == PageDamage::kMediaBox) mediaBox = "[0 0 /x (y)]";
    if (page == 2 && damage == PageDamage::kResources) resources = "(garbage";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources " + resources +
                   " /Contents " + std::to_string(contents) + " 0 R >>");
    kids += std::to_string(objs.size()) + " 0 R ";
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>";
  return PdfFromObjects(objs);
}

// The names that must survive every road into Ghostscript.
inline const char* const kAwkwardNames[] = {
    "with space.pdf", "中文文件名.pdf", "open (paren.pdf", "close) paren.pdf", "back\\slash.pdf",
    "per%cent %d.pdf", "all (of) \\ %s 中 .pdf",
};

}  // namespace pdffx
