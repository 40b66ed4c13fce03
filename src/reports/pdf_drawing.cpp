// The PDF module: the statement drawn with cairo. Built as a shared object of its own and
// loaded by the program on the first print (reports/pdf_renderer.cpp).

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <paper.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "reports/pdf_module.h"

namespace depot {

namespace {

constexpr double MIN_SIDE_MARGIN = 18.0;
// Where the baseline sits in a line's band: the box-drawing glyphs then reach from just above
// the band down to its lower edge, so vertical lines of successive lines meet.
constexpr double BASELINE_IN_LINE = 9.0;
// The glyph height of every pitch is that of the 10 cpi font: condensed printing only
// narrows the characters, as the print head did.
constexpr double NORMAL_ADVANCE_POINTS = 12 * POINTS_PER_UNIT;

void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
  }
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, CairoDeleter>;

Owned<cairo_font_face_t> monospaceFace() {
  Owned<FcPattern> wanted(FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono")));
  if (!wanted)
    throw std::runtime_error("fontconfig pattern");
  FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  Owned<FcPattern> match(FcFontMatch(nullptr, wanted.get(), &result));
  if (!match)
    throw std::runtime_error("no monospace font found");
  Owned<cairo_font_face_t> face(cairo_ft_font_face_create_for_pattern(match.get()));
  check(cairo_font_face_status(face.get()), "font face");
  return face;
}

// The leftmost and rightmost inked position of the whole document, in 1/120 inch.
std::pair<int, int> inkExtent(const std::vector<escp::PrintedLine>& lines) {
  int left = 0;
  int right = 0;
  bool any = false;
  for (const auto& line : lines) {
    for (const auto& run : line.runs) {
      const auto first = run.text.find_first_not_of(' ');
      if (first == std::string::npos)
        continue;
      const auto last = run.text.find_last_not_of(' ');
      // Leading blanks are one byte each, so byte offsets before `first` count characters.
      const int start = run.position + static_cast<int>(first) * run.advance();
      const int trailing = static_cast<int>(run.text.size() - 1 - last);
      const int end = run.position + (escp::characterCount(run) - trailing) * run.advance();
      left = any ? std::min(left, start) : start;
      right = any ? std::max(right, end) : end;
      any = true;
    }
  }
  return {left, right};
}

class PageWriter {
 public:
  PageWriter(cairo_t* cr, double emAdvance, double scale, double originX)
      : cr_(cr), emAdvance_(emAdvance), scale_(scale), originX_(originX) {}

  void drawLine(const escp::PrintedLine& line, int lineOnPage) {
    const double baseline = TOP_MARGIN + (lineOnPage * LINE_PITCH + BASELINE_IN_LINE) * scale_;
    for (const auto& run : line.runs) {
      if (hasInk(run))
        drawRun(run, baseline);
    }
  }

 private:
  void drawRun(const escp::TextRun& run, double baseline) {
    const double advance = run.advance() * POINTS_PER_UNIT * scale_;
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(
        &matrix, advance / emAdvance_,
        NORMAL_ADVANCE_POINTS * scale_ / emAdvance_ * (run.doubleHeight ? 2.0 : 1.0));
    cairo_set_font_matrix(cr_, &matrix);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    check(cairo_scaled_font_text_to_glyphs(font, 0, 0, run.text.data(),
                                           static_cast<int>(run.text.size()), &glyphs, &glyphCount,
                                           &clusters, &clusterCount, &flags),
          "glyphs");
    // One glyph per character, each at its own cell: the pitch, not the font, decides where.
    const double left = originX_ + run.position * POINTS_PER_UNIT * scale_;
    for (int i = 0; i < glyphCount; ++i) {
      glyphs[i].x = left + i * advance;
      glyphs[i].y = baseline;
    }
    cairo_show_text_glyphs(cr_, run.text.data(), static_cast<int>(run.text.size()), glyphs,
                           glyphCount, clusters, clusterCount, flags);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
  }

  cairo_t* cr_;
  double emAdvance_;
  double scale_;
  double originX_;
};

// cairo marks every page as a transparency group, even one drawn in opaque black only. Print
// queues that turn the PDF into PostScript with Ghostscript then render such a page as one
// bitmap, and the printer gets a blurred picture instead of text and lines. The group of each
// page object is overwritten with blanks of the same length, so that the cross-reference offsets
// stay right; nothing we draw needs it.
void removePageGroups(std::string& pdf) {
  constexpr std::string_view PAGE_OBJECT = "<< /Type /Page %";
  constexpr std::string_view PAGE_GROUP =
      "   /Group <<\n"
      "      /Type /Group\n"
      "      /S /Transparency\n"
      "      /I true\n"
      "      /CS /DeviceRGB\n"
      "   >>\n";
  for (auto page = pdf.find(PAGE_OBJECT); page != std::string::npos;
       page = pdf.find(PAGE_OBJECT, page + PAGE_OBJECT.size())) {
    const auto end = pdf.find("endobj", page);
    const auto group = pdf.find(PAGE_GROUP, page);
    if (group != std::string::npos && group < end)
      pdf.replace(group, PAGE_GROUP.size() - 1, PAGE_GROUP.size() - 1, ' ');
  }
}

std::string drawPdf(const std::vector<escp::PrintedLine>& lines, PaperSize paper) {
  const PaperPoints size = pointsOf(paper);
  std::string pdf;
  Owned<cairo_surface_t> surface(
      cairo_pdf_surface_create_for_stream(appendToString, &pdf, size.width, size.height));
  check(cairo_surface_status(surface.get()), "PDF surface");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Depotauszug");
  Owned<cairo_t> cr(cairo_create(surface.get()));
  check(cairo_status(cr.get()), "cairo context");

  Owned<cairo_font_face_t> face = monospaceFace();
  cairo_set_font_face(cr.get(), face.get());
  Owned<cairo_font_options_t> options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr.get(), options.get());
  cairo_set_font_size(cr.get(), 1.0);
  cairo_text_extents_t extents;
  cairo_text_extents(cr.get(), "M", &extents);
  const double emAdvance = extents.x_advance > 0 ? extents.x_advance : 0.6;

  // A wider stream than the page is shrunk as a whole, so nothing is cut at the edge.
  const auto [inkLeft, inkRight] = inkExtent(lines);
  const double inkWidth = (inkRight - inkLeft) * POINTS_PER_UNIT;
  const double usable = size.width - 2 * MIN_SIDE_MARGIN;
  const double scale = inkWidth > usable ? usable / inkWidth : 1.0;
  const double originX = (size.width - inkWidth * scale) / 2 - inkLeft * POINTS_PER_UNIT * scale;
  const int perPage = std::max(
      1, static_cast<int>((size.height - TOP_MARGIN - BOTTOM_MARGIN) / (LINE_PITCH * scale)));

  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  PageWriter writer(cr.get(), emAdvance, scale, originX);
  const std::vector<int> pages = pageOfEachLine(lines, perPage);
  int lastPageWithInk = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (hasInk(lines[i]))
      lastPageWithInk = pages[i];
  }
  int page = 0;
  int lineOnPage = 0;
  for (std::size_t i = 0; i < lines.size() && pages[i] <= lastPageWithInk; ++i) {
    if (pages[i] != page) {
      cairo_show_page(cr.get());
      page = pages[i];
      lineOnPage = 0;
    }
    writer.drawLine(lines[i], lineOnPage++);
  }
  cairo_show_page(cr.get());
  check(cairo_status(cr.get()), "drawing");
  cr.reset();
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), "PDF output");
  removePageGroups(pdf);
  return pdf;
}

// The paper the system is set up for, Debian's way (PAPERSIZE, then /etc/papersize), through
// libpaper; nothing when none is set or the name is unknown. Sizes other than the two the
// statement is laid out for take the one nearer in width.
std::optional<PaperSize> configuredPaperSize() {
  paperinit();
  auto* name = systempapername();
  std::optional<PaperSize> paper;
  if (name != nullptr && *name != '\0') {
    if (const auto* info = paperinfo(name); info != nullptr) {
      // The statement's table runs across the page, so the width decides.
      const double width = paperpswidth(info);
      paper = std::abs(width - pointsOf(PaperSize::Letter).width) <
                      std::abs(width - pointsOf(PaperSize::A4).width)
                  ? PaperSize::Letter
                  : PaperSize::A4;
    }
  }
  // The classic library hands out a copy to be freed, the newer one its own text.
  if constexpr (!std::is_const_v<std::remove_pointer_t<decltype(name)>>)
    std::free(name);
  paperdone();
  return paper;
}

}  // namespace

}  // namespace depot

extern "C" __attribute__((visibility("default"))) bool depot_render_pdf(
    const std::vector<depot::escp::PrintedLine>& lines, depot::PaperSize paper, std::string& pdf,
    std::string& error) {
  try {
    pdf = depot::drawPdf(lines, paper);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  return false;
}

extern "C" __attribute__((visibility("default"))) bool depot_configured_paper(
    depot::PaperSize& paper) {
  try {
    const auto configured = depot::configuredPaperSize();
    if (configured)
      paper = *configured;
    return configured.has_value();
  } catch (...) {
    return false;
  }
}
