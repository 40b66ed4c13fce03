#include "reports/pdf_renderer.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "reports/pdf_module.h"
#include "system/program_module.h"

namespace depot {

namespace {

// Territories whose paper is Letter, as their locales define LC_PAPER.
constexpr std::array<std::string_view, 14> LETTER_TERRITORIES = {
    "US", "CA", "MX", "CL", "CO", "CR", "DO", "GT", "NI", "PA", "PH", "PR", "SV", "VE"};

std::string_view territoryOf(std::string_view localeName) {
  const auto underscore = localeName.find('_');
  if (underscore == std::string_view::npos)
    return {};
  auto territory = localeName.substr(underscore + 1);
  return territory.substr(0, territory.find_first_of(".@"));
}

// The paper width in millimetres that the installed locale defines, or 0.
int localePaperWidth(const char* localeName) {
#ifdef _NL_PAPER_WIDTH
  const locale_t locale = newlocale(LC_PAPER_MASK, localeName, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0))
    return 0;
  const auto width =
      static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
  freelocale(locale);
  return width;
#else
  (void)localeName;
  return 0;
#endif
}

// The module's entries.
struct PdfModule {
  PdfModuleEntry render = nullptr;
  PaperModuleEntry configuredPaper = nullptr;
};

// The module, loaded once and kept for the rest of the run; a module that could not be loaded
// is looked for again on the next print, so installing it needs no restart.
const PdfModule& pdfModule() {
  static PdfModule module;
  if (module.render != nullptr)
    return module;
  const LoadedModule loaded = loadProgramModule(PDF_MODULE_FILE);
  if (loaded.missing && loaded.path.empty())
    throw std::runtime_error("Programmverzeichnis unbekannt, PDF-Modul nicht gefunden");
  if (!loaded.missing) {
    if (loaded.handle == nullptr)
      throw std::runtime_error("PDF-Modul unbrauchbar: " + loaded.problem);
    const auto render = reinterpret_cast<PdfModuleEntry>(dlsym(loaded.handle, PDF_MODULE_ENTRY));
    const auto paper = reinterpret_cast<PaperModuleEntry>(dlsym(loaded.handle, PAPER_MODULE_ENTRY));
    if (render == nullptr || paper == nullptr) {
      dlclose(loaded.handle);
      throw std::runtime_error(std::string("PDF-Modul unbrauchbar: ") + loaded.path);
    }
    module = {render, paper};
    return module;
  }
  throw std::runtime_error(std::string("PDF-Modul fehlt (") + PDF_MODULE_FILE + ")");
}

}  // namespace

PaperSize paperSizeForLocale(std::string_view localeName) {
  const auto territory = territoryOf(localeName);
  return std::find(LETTER_TERRITORIES.begin(), LETTER_TERRITORIES.end(), territory) !=
                 LETTER_TERRITORIES.end()
             ? PaperSize::Letter
             : PaperSize::A4;
}

PaperSize paperSizeFromEnvironment() {
  // The system's paper setting is read through libpaper, which the module carries; without the
  // module there is no PDF to lay out anyway, and the locale decides.
  try {
    PaperSize paper = PaperSize::A4;
    if (pdfModule().configuredPaper(paper))
      return paper;
  } catch (const std::runtime_error&) {
  }
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
      continue;
    const int width = localePaperWidth(value);
    if (width == 216)
      return PaperSize::Letter;
    if (width == 210)
      return PaperSize::A4;
    return paperSizeForLocale(value);
  }
  return PaperSize::A4;
}

std::string renderPdf(const std::vector<escp::PrintedLine>& lines, PaperSize paper,
                      const HistoryPage* history) {
  std::string pdf;
  std::string error;
  if (!pdfModule().render(lines, history, paper, pdf, error))
    throw std::runtime_error(error);
  return pdf;
}

}  // namespace depot

#if defined(__SANITIZE_ADDRESS__)
#define DEPOT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEPOT_LEAK_CHECKED 1
#endif
#endif
#ifdef DEPOT_LEAK_CHECKED
// fontconfig loses a few bytes for good while it parses its configuration files; that is not
// ours to fix, and the leak check must keep watching everything else.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
// Without the list of suppressions used, which would otherwise land on the terminal at exit.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif
