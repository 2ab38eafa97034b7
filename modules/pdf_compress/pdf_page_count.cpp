// GetPdfPageCount: the page counter, an in-process Ghostscript run of a one-line query.
#include <string>

#include "core/text_util.h"
#include "modules/pdf_compress/ghostscript_operation.h"

int GetPdfPageCount(const std::wstring& path) { return GetPdfPageCountUtf8(WideToUtf8(path)); }
