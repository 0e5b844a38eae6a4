#include "tools/plot/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "tools/plot/axis.h"
#include "tools/plot/bitmap_font.h"
#include "tools/plot/clip.h"
#include "tools/plot/decimate.h"
#include "tools/plot/figure_check.h"
#include "tools/plot/palette.h"
#include "tools/plot/text.h"

namespace plot {
namespace {

// Sizes in pixels.
constexpr int kOuter = 10;           // blank border around everything
constexpr int kTitleScale = 2;       // the figure title is drawn at twice the font size
constexpr int kPanelTitleBand = 18;  // above each plot area
constexpr int kPanelGap = 10;        // below each plot area
constexpr int kTickLength = 4;
constexpr int kLabelGap = 3;   // between a tick and its label
constexpr int kLabelRow = 11;  // pitch of stacked marker and span labels
constexpr int kLegendRow = 13;
constexpr int kLegendSwatch = 20;
constexpr int kLegendPad = 6;
constexpr size_t kLegendMaxChars = 28;
constexpr size_t kLabelRows = 3;
constexpr int kMinPlotWidth = 100;
constexpr double kTraceWidth = 1.5;
constexpr double kYMargin = 0.05;  // of the data's span, above and below

double crisp(double p) {
  return std::floor(p) + 0.5;
}

int tick_target(double pixels, double pitch, int most) {
  return std::clamp(static_cast<int>(pixels / pitch), 2, most);
}

bool inside(double v, const Range& r) {
  return v >= r.lo && v <= r.hi;
}

Range x_range(const Figure& figure) {
  Extent extent;
  for (const Panel& panel : figure.panels) {
    for (const Series& s : panel.series) {
      for (double x : s.x) extent.add(x);
    }
    for (const Marker& m : panel.markers) extent.add(m.x);
    for (const Span& s : panel.spans) {
      extent.add(s.x0);
      extent.add(s.x1);
    }
    for (const Point& p : panel.points) extent.add(p.x);
  }
  return merge_range(figure.x_min, figure.x_max, padded_range(extent, 0));
}

// Only what lies in the shown x range counts, so a zoomed figure scales to what it shows.
Range y_range(const Panel& panel, const Range& x) {
  Extent extent;
  for (const Series& s : panel.series) {
    for (size_t i = 0; i < s.x.size(); ++i) {
      if (inside(s.x[i], x)) extent.add(s.y[i]);
    }
  }
  for (const Point& p : panel.points) {
    if (inside(p.x, x)) extent.add(p.y);
  }
  return merge_range(panel.y_min, panel.y_max, padded_range(extent, kYMargin));
}

// Greedy placement of labels along x in a few rows, so that neighbouring labels do not overlap
// while there is a free row; past that the row ending first is reused.
class LabelRows {
 public:
  LabelRows() : ends_(kLabelRows, -std::numeric_limits<double>::infinity()) {}

  size_t place(double x0, double x1) {
    size_t row = 0;
    while (row < ends_.size() && ends_[row] + 4 > x0) ++row;
    if (row == ends_.size()) row = std::min_element(ends_.begin(), ends_.end()) - ends_.begin();
    ends_[row] = std::max(ends_[row], x1);
    return row;
  }

 private:
  std::vector<double> ends_;
};

struct PanelAxis {
  Range range;
  Ticks ticks;
  std::vector<std::string> labels;
};

class SceneBuilder {
 public:
  explicit SceneBuilder(const Figure& figure) : figure_(figure) {}

  Scene build() {
    check_figure(figure_);
    scene_.width = figure_.width;
    std::string title = clean_text(figure_.title);
    std::string x_label = clean_text(figure_.x_label);
    int top = title.empty() ? kOuter : 2 * kOuter + text_height(kTitleScale);
    area_height_ = figure_.panel_height - kPanelTitleBand - kPanelGap;
    int bottom_band = kTickLength + kLabelGap + text_height(1) +
                      (x_label.empty() ? 0 : 8 + text_height(1)) + kOuter;
    scene_.height =
        top + static_cast<int>(figure_.panels.size()) * figure_.panel_height + bottom_band;

    x_range_ = x_range(figure_);
    int tick_label_width = 0;
    bool any_y_label = false;
    int legend_text_width = 0;
    for (const Panel& panel : figure_.panels) {
      PanelAxis axis;
      axis.range = y_range(panel, x_range_);
      axis.ticks = nice_ticks(axis.range, tick_target(area_height_, 45, 8));
      axis.labels = tick_labels(axis.ticks);
      for (const std::string& l : axis.labels) {
        tick_label_width = std::max(tick_label_width, text_width(l, 1));
      }
      y_axes_.push_back(std::move(axis));
      any_y_label = any_y_label || !clean_text(panel.y_label).empty();
      for (const Series& s : panel.series) {
        legend_text_width = std::max(legend_text_width,
                                     text_width(shorten(clean_text(s.label), kLegendMaxChars), 1));
      }
    }

    // Every panel gets the same left edge, so the shared x axis lines up.
    left_ = kOuter + (any_y_label ? text_height(1) + 8 : 0) + tick_label_width + kTickLength +
            kLabelGap + 1;
    legend_width_ = legend_text_width > 0 ? 3 * kLegendPad + kLegendSwatch + legend_text_width : 0;
    int right_margin = legend_width_ > 0 ? legend_width_ + 2 * kOuter : 3 * kOuter;
    right_ = figure_.width - right_margin;
    if (right_ - left_ < kMinPlotWidth) {
      throw std::invalid_argument(
          "plot: figure width " + std::to_string(figure_.width) + " leaves " +
          std::to_string(right_ - left_) + " pixels for the plot area after tick labels and " +
          "legend; at least " + std::to_string(kMinPlotWidth) + " are needed");
    }
    x_map_ = {x_range_.lo, x_range_.hi, static_cast<double>(left_), static_cast<double>(right_)};
    x_ticks_ = nice_ticks(x_range_, tick_target(right_ - left_, 110, 12));
    x_labels_ = tick_labels(x_ticks_);

    add(FillItem{{0, 0, double(scene_.width), double(scene_.height)}, colors::kBackground});
    if (!title.empty()) {
      add(TextItem{{scene_.width / 2.0, double(kOuter)},
                   title,
                   colors::kText,
                   kTitleScale,
                   Anchor::kMiddle});
    }
    for (size_t p = 0; p < figure_.panels.size(); ++p) {
      double panel_top = top + static_cast<double>(p) * figure_.panel_height;
      Rect area{double(left_), panel_top + kPanelTitleBand, double(right_),
                panel_top + kPanelTitleBand + area_height_};
      scene_.plot_areas.push_back(area);
      add_panel(figure_.panels[p], y_axes_[p], area, p + 1 == figure_.panels.size());
    }
    if (!x_label.empty()) {
      double y = scene_.plot_areas.back().y1 + kTickLength + kLabelGap + text_height(1) + 8;
      add(TextItem{{(left_ + right_) / 2.0, y}, x_label, colors::kText, 1, Anchor::kMiddle});
    }
    return std::move(scene_);
  }

 private:
  template <typename T>
  void add(T item) {
    scene_.items.emplace_back(std::move(item));
  }

  void add_frame(const Rect& r, Color color) {
    add(RuleItem{{r.x0 - 1, r.y0 - 0.5}, {r.x1 + 1, r.y0 - 0.5}, color});
    add(RuleItem{{r.x0 - 1, r.y1 + 0.5}, {r.x1 + 1, r.y1 + 0.5}, color});
    add(RuleItem{{r.x0 - 0.5, r.y0}, {r.x0 - 0.5, r.y1}, color});
    add(RuleItem{{r.x1 + 0.5, r.y0}, {r.x1 + 0.5, r.y1}, color});
  }

  void add_panel(const Panel& panel, const PanelAxis& axis, const Rect& area, bool bottom) {
    AxisMap y_map{axis.range.lo, axis.range.hi, area.y1, area.y0};
    add(FillItem{area, colors::kPlotBackground});
    add_spans(panel, area);
    add_grid(axis, y_map, area);
    add_markers(panel, area);
    place_top_labels(area);
    for (size_t s = 0; s < panel.series.size(); ++s) {
      const Series& series = panel.series[s];
      add(TraceItem{clean_text(series.label), series.color.value_or(palette_color(s)), kTraceWidth,
                    clip_polylines(trace_series(series, x_map_, y_map), area)});
    }
    add_points(panel, y_map, area);
    add_frame(area, colors::kFrame);
    add_tick_labels(axis, y_map, area, bottom);

    std::string title = clean_text(panel.title);
    if (!title.empty()) {
      add(TextItem{
          {area.x0, area.y0 - kPanelTitleBand + 4}, title, colors::kText, 1, Anchor::kStart, true});
    }
    std::string y_label = clean_text(panel.y_label);
    if (!y_label.empty()) {
      add(TextItem{{double(kOuter), (area.y0 + area.y1) / 2},
                   y_label,
                   colors::kText,
                   1,
                   Anchor::kMiddle,
                   false,
                   true});
    }
    add_legend(panel, area);
  }

  void add_spans(const Panel& panel, const Rect& area) {
    for (const Span& span : panel.spans) {
      double a = x_map_(std::min(span.x0, span.x1)), b = x_map_(std::max(span.x0, span.x1));
      if (b < area.x0 || a > area.x1) continue;
      if (b - a < 1) {  // a gap shorter than a pixel still shows
        double mid = (a + b) / 2;
        a = mid - 0.5;
        b = mid + 0.5;
      }
      a = std::max(a, area.x0);
      b = std::min(b, area.x1);
      add(FillItem{{a, area.y0, b, area.y1}, colors::kSpanFill, colors::kSpanAlpha});
      std::string label = clean_text(span.label);
      if (!label.empty()) top_labels_.push_back({(a + b) / 2, Anchor::kMiddle, label});
    }
  }

  void add_grid(const PanelAxis& axis, const AxisMap& y_map, const Rect& area) {
    for (double v : x_ticks_.values) {
      double x = crisp(x_map_(v));
      add(RuleItem{{x, area.y0}, {x, area.y1}, colors::kGrid});
    }
    for (double v : axis.ticks.values) {
      double y = crisp(y_map(v));
      add(RuleItem{{area.x0, y}, {area.x1, y}, colors::kGrid});
    }
  }

  void add_markers(const Panel& panel, const Rect& area) {
    for (const Marker& m : panel.markers) {
      double x = x_map_(m.x);
      if (x < area.x0 || x > area.x1) continue;
      x = std::clamp(crisp(x), area.x0 + 0.5, area.x1 - 0.5);
      add(RuleItem{{x, area.y0}, {x, area.y1}, colors::kMarker, true});
      std::string label = clean_text(m.label);
      if (label.empty()) continue;
      // Right of the line unless that leaves the area.
      bool after = x + 3 + text_width(label, 1) <= area.x1;
      top_labels_.push_back({after ? x + 3 : x - 3, after ? Anchor::kStart : Anchor::kEnd, label});
    }
  }

  // Marker and span labels along the top of the area, in rows so that neighbours do not
  // overlap.
  void place_top_labels(const Rect& area) {
    for (TopLabel& l : top_labels_) {
      int w = text_width(l.text, 1);
      l.x0 = l.anchor == Anchor::kStart    ? l.at
             : l.anchor == Anchor::kMiddle ? l.at - w / 2.0
                                           : l.at - w;
      l.x1 = l.x0 + w;
    }
    std::sort(top_labels_.begin(), top_labels_.end(),
              [](const TopLabel& a, const TopLabel& b) { return a.x0 < b.x0; });
    LabelRows rows;
    for (TopLabel& l : top_labels_) {
      size_t row = rows.place(l.x0, l.x1);
      double y = area.y0 + 3 + static_cast<double>(row) * kLabelRow;
      pending_labels_.push_back(
          TextItem{{l.at, y}, std::move(l.text), colors::kMarker, 1, l.anchor});
    }
    top_labels_.clear();
  }

  void add_points(const Panel& panel, const AxisMap& y_map, const Rect& area) {
    for (const Point& p : panel.points) {
      double x = x_map_(p.x);
      if (x < area.x0 || x > area.x1) continue;
      double y = std::isfinite(p.y) ? std::clamp(y_map(p.y), area.y0, area.y1) : area.y1;
      add(CrossItem{{x, y}, 4, colors::kPoint});
      std::string label = clean_text(p.label);
      if (label.empty()) continue;
      double top = std::clamp(y - 6 - text_height(1), area.y0 + 1, area.y1 - text_height(1));
      bool after = x + 6 + text_width(label, 1) <= area.x1;
      pending_labels_.push_back(TextItem{{after ? x + 6 : x - 6, top},
                                         label,
                                         colors::kPoint,
                                         1,
                                         after ? Anchor::kStart : Anchor::kEnd});
    }
  }

  void add_tick_labels(const PanelAxis& axis, const AxisMap& y_map, const Rect& area, bool bottom) {
    for (size_t i = 0; i < axis.ticks.values.size(); ++i) {
      double y = crisp(y_map(axis.ticks.values[i]));
      add(RuleItem{{area.x0 - 1 - kTickLength, y}, {area.x0 - 1, y}, colors::kFrame});
      add(TextItem{{area.x0 - 1 - kTickLength - kLabelGap, std::round(y - font::kCapHeight / 2.0)},
                   axis.labels[i],
                   colors::kTickText,
                   1,
                   Anchor::kEnd});
    }
    // Labels that belong on the plot go on top of everything drawn so far.
    for (TextItem& t : pending_labels_) add(std::move(t));
    pending_labels_.clear();
    if (!bottom) return;
    for (size_t i = 0; i < x_ticks_.values.size(); ++i) {
      double x = crisp(x_map_(x_ticks_.values[i]));
      add(RuleItem{{x, area.y1 + 1}, {x, area.y1 + 1 + kTickLength}, colors::kFrame});
      add(TextItem{{x, area.y1 + 1 + kTickLength + kLabelGap},
                   x_labels_[i],
                   colors::kTickText,
                   1,
                   Anchor::kMiddle});
    }
  }

  void add_legend(const Panel& panel, const Rect& area) {
    std::vector<std::pair<std::string, Color>> entries;
    for (size_t s = 0; s < panel.series.size(); ++s) {
      std::string label = shorten(clean_text(panel.series[s].label), kLegendMaxChars);
      if (!label.empty()) {
        entries.emplace_back(label, panel.series[s].color.value_or(palette_color(s)));
      }
    }
    if (entries.empty()) return;
    size_t fit = std::max(1, (area_height_ - 2 * kLegendPad) / kLegendRow);
    size_t rows = std::min(entries.size(), fit);
    bool overflow = entries.size() > fit;
    Rect box{area.x1 + kOuter, area.y0, area.x1 + kOuter + legend_width_,
             area.y0 + 2 * kLegendPad + static_cast<double>(rows) * kLegendRow - 4};
    add(FillItem{box, colors::kLegendFill});
    add_frame(box, colors::kLegendFrame);
    for (size_t r = 0; r < rows; ++r) {
      double centre = box.y0 + kLegendPad + static_cast<double>(r) * kLegendRow + 3.5;
      double text_x = box.x0 + 2 * kLegendPad + kLegendSwatch;
      double text_y = std::round(centre - font::kCapHeight / 2.0);
      if (overflow && r + 1 == rows) {
        std::string more = "+" + std::to_string(entries.size() - r) + " more";
        add(TextItem{{text_x, text_y}, more, colors::kTickText});
        break;
      }
      // The swatch: a bar three pixels tall, centred on the middle row of the label's capitals.
      double row = std::floor(centre);
      add(FillItem{{box.x0 + kLegendPad, row - 1, box.x0 + kLegendPad + kLegendSwatch, row + 2},
                   entries[r].second});
      add(TextItem{{text_x, text_y}, entries[r].first, colors::kText});
    }
  }

  const Figure& figure_;
  Scene scene_;
  Range x_range_;
  AxisMap x_map_;
  Ticks x_ticks_;
  std::vector<std::string> x_labels_;
  std::vector<PanelAxis> y_axes_;
  struct TopLabel {
    double at;
    Anchor anchor;
    std::string text;
    double x0 = 0, x1 = 0;
  };
  std::vector<TopLabel> top_labels_;
  std::vector<TextItem> pending_labels_;  // labels on the plot, drawn after the frame
  int area_height_ = 0, left_ = 0, right_ = 0, legend_width_ = 0;
};

}  // namespace

Scene build_scene(const Figure& figure) {
  return SceneBuilder(figure).build();
}

}  // namespace plot
