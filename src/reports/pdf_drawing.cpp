// The PDF module: the statement drawn with cairo. Built as a shared object of its own and
// loaded by the program on the first print (reports/pdf_renderer.cpp).

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <paper.h>

#include <algorithm>
#include <chrono>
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
#include "strings/axis_scale.h"
#include "strings/utf8.h"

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

// The page "Depotverlauf": the chart as vector lines and its labels as text, so that a print
// queue passes it on as text and lines, never as a picture.
class HistoryPageWriter {
 public:
  HistoryPageWriter(cairo_t* cr, PaperPoints size) : cr_(cr), size_(size) {}

  void draw(const HistoryPage& history) {
    const double margin = 56;
    double y = margin + 14;
    text("Depotverlauf", margin, y, 14);
    const auto& points = history.points;
    y += 16;
    text("Beträge in " + history.currency + ", " + dayText(points.front().day, true) + " bis " +
             dayText(points.back().day, true),
         margin, y, 9);

    double low = points.front().value;
    double high = low;
    for (const HistoryPoint& p : points) {
      low = std::min({low, p.value, p.paidIn});
      high = std::max({high, p.value, p.paidIn});
    }
    // A line along the lowest figure would vanish into the time axis: the axis starts a little
    // below it (never below nothing).
    const AxisScale scale = niceScale(std::max(0.0, low - (high - low) * 0.02), high, 8);
    const double labelRoom = 64;
    const double left = margin + labelRoom;
    const double right = size_.width - margin;
    const double top = y + 24;
    const double bottom = top + size_.height * 0.40;
    const int first = points.front().day;
    const int span = points.back().day - first;
    auto xOf = [&](int day) {
      return span == 0 ? left : left + (right - left) * (day - first) / span;
    };
    auto yOf = [&](double v) {
      return bottom - (bottom - top) * (v - scale.low) / (scale.high - scale.low);
    };

    // The grid and the value axis.
    cairo_set_line_width(cr_, 0.3);
    cairo_set_source_rgb(cr_, 0.75, 0.75, 0.75);
    for (double v = scale.low; v <= scale.high + scale.step * 1e-9; v += scale.step) {
      cairo_move_to(cr_, left, yOf(v));
      cairo_line_to(cr_, right, yOf(v));
    }
    cairo_stroke(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (double v = scale.low; v <= scale.high + scale.step * 1e-9; v += scale.step)
      textRight(germanAmount(v, scale.decimals), left - 4, yOf(v) + 3, 8);
    cairo_set_line_width(cr_, 0.6);
    cairo_move_to(cr_, left, top);
    cairo_line_to(cr_, left, bottom);
    cairo_line_to(cr_, right, bottom);
    cairo_stroke(cr_);

    // The time axis: the first day of years, or of months for a short history.
    const bool years = span >= 730;
    std::vector<int> ticks;
    for (int day = first; day <= first + span; ++day) {
      const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
      if (date.day() == std::chrono::day{1} && (!years || date.month() == std::chrono::January))
        ticks.push_back(day);
    }
    if (ticks.empty())
      ticks = {first, first + span};
    const std::size_t every = (ticks.size() + 9) / 10;
    for (std::size_t i = 0; i < ticks.size(); i += every) {
      const double x = xOf(ticks[i]);
      cairo_move_to(cr_, x, bottom);
      cairo_line_to(cr_, x, bottom + 3);
      cairo_stroke(cr_);
      const std::string label =
          years ? dayText(ticks[i], false).substr(3) : dayText(ticks[i], false);
      textCentred(label, x, bottom + 13, 8);
    }

    // The two lines: the paid-in capital dashed and grey under the value.
    const double dash[] = {4, 3};
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr_, 0.45, 0.45, 0.45);
    cairo_set_line_width(cr_, 1.0);
    cairo_set_dash(cr_, dash, 2, 0);
    polyline(points, xOf, yOf, true, span);
    cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, 1.3);
    polyline(points, xOf, yOf, false, span);

    // The legend.
    const double legendY = bottom + 30;
    cairo_move_to(cr_, left, legendY - 3);
    cairo_line_to(cr_, left + 24, legendY - 3);
    cairo_stroke(cr_);
    text("Depotwert", left + 30, legendY, 9);
    cairo_set_source_rgb(cr_, 0.45, 0.45, 0.45);
    cairo_set_line_width(cr_, 1.0);
    cairo_set_dash(cr_, dash, 2, 0);
    cairo_move_to(cr_, left + 140, legendY - 3);
    cairo_line_to(cr_, left + 164, legendY - 3);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    text("Eingezahltes Kapital", left + 170, legendY, 9);

    drawTable(history.table, margin, legendY + 36);
  }

 private:
  template <typename X, typename Y>
  void polyline(const std::vector<HistoryPoint>& points, X xOf, Y yOf, bool capital, int span) {
    bool firstPoint = true;
    double lastY = 0;
    for (const HistoryPoint& p : points) {
      const double v = capital ? p.paidIn : p.value;
      const double x = xOf(p.day);
      // A step, not a slope, between two days: the value changes overnight.
      if (firstPoint)
        cairo_move_to(cr_, x, yOf(v));
      else {
        cairo_line_to(cr_, x, lastY);
        cairo_line_to(cr_, x, yOf(v));
      }
      firstPoint = false;
      lastY = yOf(v);
    }
    if (span == 0)
      cairo_line_to(cr_, xOf(points.back().day) + 1, lastY);
    cairo_stroke(cr_);
  }

  void drawTable(const std::vector<std::vector<std::string>>& table, double left, double top) {
    if (table.empty())
      return;
    std::vector<std::size_t> widths;
    for (const auto& row : table)
      for (std::size_t c = 0; c < row.size(); ++c) {
        widths.resize(std::max(widths.size(), row.size()));
        widths[c] = std::max(widths[c], utf8::length(row[c]));
      }
    std::size_t total = 0;
    for (const std::size_t w : widths)
      total += w + 2;
    // As large as fits between the margins, at most 9 points (the face's advance is 0.6 em).
    const double advance = std::min(
        9 * 0.6, (size_.width - 2 * left) / static_cast<double>(std::max<std::size_t>(1, total)));
    const double fontSize = advance / 0.6;
    double y = top;
    for (std::size_t r = 0; r < table.size(); ++r) {
      std::string line;
      for (std::size_t c = 0; c < table[r].size(); ++c) {
        const std::string& cell = table[r][c];
        const std::string pad(widths[c] - utf8::length(cell), ' ');
        line += c == 0 ? cell + pad : pad + cell;
        line += "  ";
      }
      text(line, left, y, fontSize);
      if (r == 0) {
        cairo_set_line_width(cr_, 0.5);
        cairo_move_to(cr_, left, y + 3);
        cairo_line_to(cr_, left + advance * static_cast<double>(total - 2), y + 3);
        cairo_stroke(cr_);
        y += 4;
      }
      y += fontSize * 1.35;
    }
  }

  static std::string dayText(int day, bool withDay) {
    return germanDate(std::chrono::sys_days{std::chrono::days{day}}, withDay);
  }

  void text(const std::string& utf8, double x, double y, double size) {
    cairo_set_font_size(cr_, size);
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, utf8.c_str());
  }
  void textRight(const std::string& utf8, double x, double y, double size) {
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, utf8.c_str(), &extents);
    text(utf8, x - extents.x_advance, y, size);
  }
  void textCentred(const std::string& utf8, double x, double y, double size) {
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, utf8.c_str(), &extents);
    text(utf8, x - extents.x_advance / 2, y, size);
  }

  cairo_t* cr_;
  PaperPoints size_;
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

std::string drawPdf(const std::vector<escp::PrintedLine>& lines, const HistoryPage* history,
                    PaperSize paper) {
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
  if (history != nullptr && !history->points.empty()) {
    cairo_identity_matrix(cr.get());
    HistoryPageWriter(cr.get(), size).draw(*history);
    cairo_show_page(cr.get());
  }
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
    const std::vector<depot::escp::PrintedLine>& lines, const depot::HistoryPage* history,
    depot::PaperSize paper, std::string& pdf, std::string& error) {
  try {
    pdf = depot::drawPdf(lines, history, paper);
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
