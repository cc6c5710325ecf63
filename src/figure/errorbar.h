#pragma once
// Vertical error bars: at each (x, y) a segment from y − e to y + e with caps. On a log axis the
// part below zero is cut at the bottom of the axes; points whose centre is not finite (or not
// positive on a log axis) draw nothing.
#include <vector>

#include "figure/artist.h"
#include "figure/color.h"

namespace vx::fig {

struct ErrorBarProps {
    std::string color = "black";
    double linewidth = 1.0;  // points
    double capsize = 3.0;    // half-width of a cap, points; 0 draws none
    double alpha = 1;
    double zorder = 2.5;
    std::string label;
};

class ErrorBars : public Artist {
  public:
    ErrorBars(std::vector<double> x, std::vector<double> y, std::vector<double> yerr,
              const ErrorBarProps& p);
    ArtistKind kind() const override { return ArtistKind::Collection; }
    const Color& color() const { return color_; }
    double capsize() const { return capsize_; }
    const std::vector<double>& yerr() const { return e_; }

    void draw(Renderer& r) override;
    DataBounds data_bounds() const override;

  private:
    std::vector<double> x_, y_, e_;
    Color color_;
    double linewidth_, capsize_;
};

}  // namespace vx::fig
