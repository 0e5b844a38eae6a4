/*
 * Renders figures to SVG text and checks that text without an XML parser. One helper scans the
 * tags with a stack to prove the nesting; another picks the drawn coordinates back out, so they
 * can be counted or compared with the plot areas build_scene gives for the same figure. Both match
 * literal text, and the coordinate scan relies on points or cx being the first attribute of its
 * element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "tools/plot/plot.h"
#include "tools/plot/scene.h"

namespace plot {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every start tag is closed by an end tag of the same name, in order, inside one <svg>.
// Returns what is wrong, or an empty string.
std::string tag_problem(const std::string& svg) {
  std::vector<std::string> open;
  int roots = 0;
  for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    size_t end = svg.find('>', at);
    if (end == std::string::npos) return "unterminated tag at byte " + std::to_string(at);
    std::string tag = svg.substr(at + 1, end - at - 1);
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    // An unescaped '<' in a label shows up here: for a<b</text> the tag read is b</text, which
    // holds a second '<'.
    if (tag.find('<') != std::string::npos) return "'<' inside tag at byte " + std::to_string(at);
    if (tag[0] == '/') {
      std::string name = tag.substr(1);
      if (open.empty() || open.back() != name) return "unexpected </" + name + ">";
      open.pop_back();
      continue;
    }
    // The name ends at a space, newline or slash, so "svg width=..." gives svg and "path/" gives
    // path; with none of these it is the whole tag.
    std::string name = tag.substr(0, tag.find_first_of(" \n/"));
    if (open.empty() && ++roots > 1) return "second root element <" + name + ">";
    if (open.empty() && name != "svg") return "root element is <" + name + ">";
    if (tag.back() != '/') open.push_back(name);
  }
  return open.empty() ? "" : "<" + open.back() + "> never closed";
}

// The vertices of every polyline and the centres of every dot.
std::vector<PixelPoint> drawn_vertices(const std::string& svg) {
  std::vector<PixelPoint> out;
  const std::string polyline = "<polyline points=\"", circle = "<circle cx=\"";
  for (size_t at = svg.find(polyline); at != std::string::npos; at = svg.find(polyline, at + 1)) {
    size_t from = at + polyline.size();
    // The substring stops before the closing quote, so extraction fails at the end of the list and
    // ends the loop: "1.00,2.00 3.00,4.00" gives two points.
    std::istringstream points(svg.substr(from, svg.find('"', from) - from));
    PixelPoint p;
    char comma;
    while (points >> p.x >> comma >> p.y) out.push_back(p);
  }
  for (size_t at = svg.find(circle); at != std::string::npos; at = svg.find(circle, at + 1)) {
    size_t cx = at + circle.size();
    size_t cy = svg.find("cy=\"", cx) + 4;
    out.push_back({std::stod(svg.substr(cx)), std::stod(svg.substr(cy))});
  }
  return out;
}

Figure labelled_figure() {
  Figure f;
  f.title = "Velocity & position <test>";
  f.x_label = "time [s]";
  Panel v;
  v.title = "Velocity";
  v.y_label = "edges/s";
  v.series.push_back({"setpoint", {0, 1, 2, 3}, {0, 10, 10, 10}, std::nullopt, true});
  v.series.push_back({"measured \"raw\"", {0, 1, 2, 3}, {0, 7, 11, 9.5}});
  v.markers.push_back({1, "mode <2>"});
  v.spans.push_back({2.2, 2.4, "gap 0.2 s"});
  // The y is NaN, so this point has no height to be drawn at, yet its label must still appear in
  // the output.
  v.points.push_back({2.5, kNaN, "malformed '12a4'"});
  Panel u;
  u.title = "Command";
  u.series.push_back({"out_temp", {0, 1, 2, 3}, {999, 400, -300, 0}});
  f.panels = {v, u};
  return f;
}

TEST(Svg, IsBalancedAndCarriesEveryLabelEscaped) {
  std::string svg = render_svg(labelled_figure());
  EXPECT_EQ(tag_problem(svg), "");
  for (const char* text : {"Velocity &amp; position &lt;test&gt;", "time [s]", "edges/s",
                           "setpoint", "measured &quot;raw&quot;", "out_temp", "mode &lt;2&gt;",
                           "gap 0.2 s", "malformed &apos;12a4&apos;"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);  // the marker line
}

TEST(Svg, LinesStayInsideThePlotAreas) {
  // A y range narrower than the data and an x range inside the run force clipping on all sides.
  Figure f = labelled_figure();
  for (Panel& p : f.panels) {
    Series wave{"wave", {}, {}};
    for (int i = 0; i <= 3000; ++i) {
      wave.x.push_back(i / 1000.0);
      // The sine swings to 20 both ways, past both y limits. NaN falls at i = 5, 705, 1405, 2105
      // and 2805, and the middle three lie inside the visible x range.
      wave.y.push_back(i % 700 == 5 ? kNaN : 20 * std::sin(i / 50.0));
    }
    p.series.push_back(wave);
    p.y_min = -5;
    p.y_max = 8;
  }
  f.x_min = 0.5;
  f.x_max = 2.5;
  std::vector<Rect> areas = build_scene(f).plot_areas;
  std::vector<PixelPoint> vertices = drawn_vertices(render_svg(f));
  // Without this, a scan that matched nothing would pass the loop below.
  ASSERT_GT(vertices.size(), 100u);
  for (const PixelPoint& p : vertices) {
    bool inside = false;
    for (const Rect& a : areas) {
      // Coordinates are written with two decimals.
      inside = inside || Rect{a.x0 - 0.005, a.y0 - 0.005, a.x1 + 0.005, a.y1 + 0.005}.contains(p);
    }
    EXPECT_TRUE(inside) << p.x << "," << p.y;
  }
}

TEST(Svg, AMillionSamplesBecomeAFewVerticesPerColumn) {
  Figure f;
  Panel p;
  Series noise{"noise", {}, {}};
  for (int i = 0; i < 1'000'000; ++i) {
    noise.x.push_back(i / 200.0);
    noise.y.push_back(std::sin(i * 0.7) + 0.1 * std::sin(i * 0.0003));
  }
  p.series.push_back(std::move(noise));
  f.panels.push_back(std::move(p));
  std::string svg = render_svg(f);
  double columns = build_scene(f).plot_areas[0].width();
  // The limit follows the width in pixels, not the sample count: 600 columns would allow 2412
  // vertices for the million samples.
  EXPECT_LE(drawn_vertices(svg).size(), 4 * (columns + 3));
  EXPECT_LT(svg.size(), 200'000u);
}

}  // namespace
}  // namespace plot
