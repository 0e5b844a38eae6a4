// Rendering speed for long bench runs: a four-panel figure of 200 samples/s over about 83
// minutes (10^6 samples per series, seven series), the shape the bench and the telemetry tool
// plot. Prints the best of a few repetitions of each stage, and the output sizes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "tools/plot/decimate.h"
#include "tools/plot/plot.h"
#include "tools/plot/scene.h"

namespace {

double Best_Ms(const std::function<void()>& stage, int repetitions = 3) {
  double best = 1e300;
  for (int i = 0; i < repetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    stage();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

plot::Figure Long_Run(int samples) {
  using plot::Series;
  Series setpoint{"setpoint", {}, {}, std::nullopt, true}, measured{"measured", {}, {}};
  Series command{"command", {}, {}, std::nullopt, true};
  Series a1{"a1", {}, {}}, b0{"b0", {}, {}};
  Series position_set{"position set", {}, {}, std::nullopt, true}, position{"position", {}, {}};
  for (Series* s : {&setpoint, &measured, &command, &a1, &b0, &position_set, &position}) {
    s->x.reserve(samples);
    s->y.reserve(samples);
  }
  double theta = 0;
  for (int i = 0; i < samples; ++i) {
    double t = i / 200.0;
    double target = (i / 6000) % 2 ? -1500 : 2000;
    double velocity = target + 60 * std::sin(t * 31) + (i % 9973 == 0 ? 4000 : 0);
    theta += velocity / 200;
    auto put = [t](Series& s, double y) {
      s.x.push_back(t);
      s.y.push_back(y);
    };
    put(setpoint, target);
    put(measured, i % 50000 < 40 ? NAN : velocity);
    put(command, std::clamp(target / 3 + 40 * std::sin(t * 7), -999.0, 999.0));
    put(a1, 0.9 + 0.05 * std::exp(-t / 60));
    put(b0, 1e-3 * (1 + 0.3 * std::exp(-t / 90)));
    put(position_set, std::floor(theta / 1e5) * 1e5);
    put(position, theta);
  }
  plot::Figure f;
  f.title = "Long run";
  f.x_label = "time [s]";
  f.panels.resize(4);
  f.panels[0] = {"Velocity", "edges/s", {setpoint, measured}, {}, {}, {}, {}};
  f.panels[1] = {"Command", "duty", {command}, {}, {}, {}, {}};
  f.panels[2] = {"Estimates", "", {a1, b0}, {}, {}, {}, {}};
  f.panels[3] = {"Position", "edges", {position_set, position}, {}, {}, {}, {}};
  for (int k = 0; k * 6000 < samples; ++k) {
    f.modes.push_back({k * 30.0, "mode " + std::to_string(k % 3)});
  }
  for (int i = 0; i < samples; i += 50000) {
    f.panels[0].spans.push_back({i / 200.0, (i + 40) / 200.0, "gap"});
  }
  return f;
}

}  // namespace

int main() {
  const int samples = 1'000'000;
  plot::Figure figure = Long_Run(samples);
  const plot::Series& measured = figure.panels[0].series[1];
  plot::AxisMap x_map{0, samples / 200.0, 60, 1000}, y_map{-2000, 6000, 250, 20};
  size_t vertices = 0;
  double decimate = Best_Ms([&] {
    vertices = 0;
    for (const plot::Polyline& l : plot::trace_series(measured, x_map, y_map)) {
      vertices += l.size();
    }
  });
  double layout = Best_Ms([&] { plot::build_scene(figure); });
  std::vector<uint8_t> png, svg, pdf;
  double png_ms = Best_Ms([&] { png = plot::render(figure, plot::Format::kPng); });
  double svg_ms = Best_Ms([&] { svg = plot::render(figure, plot::Format::kSvg); });
  double pdf_ms = Best_Ms([&] { pdf = plot::render(figure, plot::Format::kPdf); });

  std::printf("samples per series          %d (7 series, 4 panels, %d x %d px)\n", samples,
              figure.width, plot::build_scene(figure).height);
  std::printf("decimate one series         %8.1f ms  (%zu vertices kept)\n", decimate, vertices);
  std::printf("layout (all series)         %8.1f ms\n", layout);
  std::printf("render PNG                  %8.1f ms  (%zu bytes)\n", png_ms, png.size());
  std::printf("render SVG                  %8.1f ms  (%zu bytes)\n", svg_ms, svg.size());
  std::printf("render PDF                  %8.1f ms  (%zu bytes)\n", pdf_ms, pdf.size());
  return 0;
}
