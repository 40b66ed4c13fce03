#pragma once
// The seam between the program and its PDF module: a small shared object, loaded on the first
// statement printed as a PDF, that holds the drawing libraries (cairo with fontconfig, freetype
// and what they pull in) and libpaper, so that the runs that never print neither load nor map them.

#include <string>
#include <vector>

#include "reports/escp_interpreter.h"
#include "reports/page_layout.h"

namespace depot {

// Looked for beside the executable (the build tree), then in the program's library directory
// relative to it (an installed copy).
inline constexpr const char* PDF_MODULE_FILE = "pdf-renderer.so";
inline constexpr const char* PDF_MODULE_ENTRY = "depot_render_pdf";
inline constexpr const char* PAPER_MODULE_ENTRY = "depot_configured_paper";

// The module's one entry: fills pdf with the document, or error with the reason and returns
// false. No exception crosses from the module into the program.
using PdfModuleEntry = bool (*)(const std::vector<escp::PrintedLine>& lines, PaperSize paper,
                                std::string& pdf, std::string& error);
// The paper the system is set up for (libpaper: PAPERSIZE, /etc/papersize); false when none is.
using PaperModuleEntry = bool (*)(PaperSize& paper);

}  // namespace depot
