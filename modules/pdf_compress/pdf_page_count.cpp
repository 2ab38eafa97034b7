// GetPdfPageCount: the page counter, an in-process Ghostscript run of a one-line query.
#include <string>
#include <vector>

#include "core/text_util.h"
#include "modules/pdf_compress/ghostscript_operation.h"

int GetPdfPageCount(const std::wstring& path) {
  const std::string utf8 = WideToUtf8(path);
  const std::string query = BuildPageCountQuery(utf8);
  // The first element stands where the API expects the program name. -dNODISPLAY because
  // the default device of the library is a display device, which fails without a display.
  const std::vector<const char*> args = {"-dQUIET", "-dNODISPLAY", "-c", query.c_str()};
  CGhostScriptOperation op;
  // SAFER stays on; the query may read this one file and nothing else of the user's.
  op.PermitReading(utf8);
  if (op.Run(args) != 0) return 0;
  return PageCountFromOutput(op.CapturedStdout());
}
