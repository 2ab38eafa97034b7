// Fixture PDFs for the PDF to image tests and benchmark, written by Ghostscript from
// generated PostScript. Each page is drawn in four known areas so that sample points tell
// pages apart and reveal flipped or mirrored output: the top half in the page's own colour,
// the bottom-left quarter black, the bottom-right quarter white.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qxtest {

struct Rgb {
  uint8_t r, g, b;
};

// Distinct page colours, channels 0 or 255 only so that every renderer reproduces them exactly.
inline Rgb PageColour(int page) {
  static const Rgb colours[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {0, 255, 255},
                                {255, 0, 255}, {255, 255, 0}, {128, 0, 0},   {0, 128, 0},
                                {0, 0, 128},   {128, 128, 0}, {0, 128, 128}, {128, 0, 128}};
  return colours[(page - 1) % 12];
}

struct PageSpec {
  double widthPt;
  double heightPt;
};

// Runs a program with arguments (no shell); true when it exits with 0.
inline bool RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// PostScript of one page in the fixture layout; `extra` is drawn on top.
inline std::string FixturePagePostScript(int number, const PageSpec& page, const std::string& extra = {}) {
  const Rgb c = PageColour(number);
  std::ostringstream ps;
  const double w = page.widthPt, h = page.heightPt;
  ps << "<< /PageSize [" << w << " " << h << "] >> setpagedevice\n"
     << c.r / 255.0 << " " << c.g / 255.0 << " " << c.b / 255.0 << " setrgbcolor 0 " << h / 2 << " " << w
     << " " << h / 2 << " rectfill\n"
     << "0 0 0 setrgbcolor 0 0 " << w / 2 << " " << h / 2 << " rectfill\n"
     << "1 1 1 setrgbcolor " << w / 2 << " 0 " << w / 2 << " " << h / 2 << " rectfill\n"
     << extra << "showpage\n";
  return ps.str();
}

// Writes a PDF of the given pages with Ghostscript; `extraArgs` go to Ghostscript as well
// (encryption, say). Returns the path, or an empty path when Ghostscript failed.
inline std::filesystem::path MakeFixturePdf(const std::filesystem::path& dir, const std::string& name,
                                            const std::vector<PageSpec>& pages,
                                            const std::vector<std::string>& extraArgs = {}) {
  std::ostringstream ps;
  ps << "%!PS\n";
  for (size_t i = 0; i < pages.size(); ++i) ps << FixturePagePostScript(static_cast<int>(i + 1), pages[i]);
  const auto psPath = dir / (name + ".ps");
  const auto pdfPath = dir / (name + ".pdf");
  std::ofstream(psPath) << ps.str();
  std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                   "-dAutoRotatePages=/None"};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  argv.push_back("-o");
  argv.push_back(pdfPath.string());
  argv.push_back(psPath.string());
  return RunProgram(argv) ? pdfPath : std::filesystem::path();
}

}  // namespace qxtest
