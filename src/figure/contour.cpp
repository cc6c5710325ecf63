// Contour levels, marching squares, band rasterisation and the contour artists.
#include "figure/contour.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "figure/axes.h"
#include "figure/renderer.h"

namespace vx::fig {

// ---- levels ----

std::vector<double> contour_levels(double lo, double hi, int n, bool filled) {
    // Tries round steps from fine to coarse until the range, widened outwards to multiples of the
    // step, fits in n + 1 intervals. For 0 to 1 with n = 7, raw is 0.125 and scale 0.1; step 0.1
    // needs 10 intervals, more than 8, but 0.2 needs 5. Filled contours get 0, 0.2, ... 1, and
    // lines get the four levels from 0.2 to 0.8.
    std::vector<double> out;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return out;
    if (lo > hi) std::swap(lo, hi);
    double vlo = lo, vhi = hi;
    // A constant field has no width, and log10 of zero would spoil the step. Only the working
    // copies are widened; lo and hi keep their values for the filter at the end.
    if (!(vhi > vlo)) {
        double d = vlo != 0 ? std::fabs(vlo) * 0.1 : 1.0;
        vlo -= d, vhi += d;
    }
    int nbins = std::max(1, n + 1);
    double raw = (vhi - vlo) / nbins;
    double scale = std::pow(10.0, std::floor(std::log10(raw)));
    // raw / scale lies between 1 and 10, and rounding both ends outwards can add intervals, so the
    // list runs on into the next decade.
    static const double steps[] = {1, 2, 2.5, 5, 10, 20};
    double step = 0, low = 0, high = 0;
    for (double s : steps) {
        step = s * scale;
        // The tolerance lets a bound that misses a multiple of the step by a rounding error count
        // as that multiple, instead of gaining a whole extra interval.
        double eps = step * 1e-10;
        low = std::floor((vlo + eps) / step) * step;
        high = std::ceil((vhi - eps) / step) * step;
        if ((high - low) / step <= nbins + 1e-9) break;
    }
    int count = int(std::llround((high - low) / step));
    for (int k = 0; k <= count; ++k) {
        double v = low + k * step;
        // Adding steps to a negative low can leave a tiny residue where zero is meant; snap it to
        // exact zero.
        if (std::fabs(v) < step * 1e-10) v = 0;
        out.push_back(v);
    }
    // The test uses the original lo and hi, so a constant field yields no line levels at all,
    // although the widened range produced some.
    if (!filled) {
        std::vector<double> inside;
        for (double v : out)
            if (v > lo && v < hi) inside.push_back(v);
        return inside;
    }
    return out;
}

// ---- marching squares ----

std::vector<std::vector<QPointF>> trace_contour(const std::vector<double>& x,
                                                const std::vector<double>& y, const GridData& z,
                                                double level) {
    // Works in two stages: each cell links pairs of crossed edges, then the links are followed
    // from edge to edge to form polylines. Neighbouring cells share edge ids, so their segments
    // meet at exactly the same point without comparing coordinates.
    std::vector<std::vector<QPointF>> out;
    const int R = z.rows, C = z.cols;
    if (R < 2 || C < 2 || int(x.size()) != C || int(y.size()) != R) return out;
    // Edge ids: horizontal edge (i, j)-(i, j+1) is i*C + j; vertical edge (i, j)-(i+1, j) is
    // R*C + i*C + j. Each edge joins at most two segments, one per cell beside it.
    const int NE = 2 * R * C;
    // Two neighbour slots per edge id, at 2 * id and 2 * id + 1; -1 marks a free slot.
    std::vector<int> nb(std::size_t(NE) * 2, -1);
    std::vector<QPointF> pos(NE);
    std::vector<char> crossed(NE, 0);
    // A value equal to the level counts as above. A crossed edge thus has one end at or above the
    // level and the other strictly below, so the interpolation in cross_point never divides by
    // zero.
    auto above = [&](double v) { return v >= level; };
    auto hid = [&](int i, int j) { return i * C + j; };
    auto vid = [&](int i, int j) { return R * C + i * C + j; };
    // Computes the crossing once per edge, by linear interpolation between its two grid points.
    // With values 2 and 6 and level 3, t is 0.25. The id alone tells the direction: ids below R *
    // C are horizontal edges.
    auto cross_point = [&](int id) {
        if (crossed[id]) return;
        crossed[id] = 1;
        if (id < R * C) {
            int i = id / C, j = id % C;
            double a = z(i, j), b = z(i, j + 1);
            double t = (level - a) / (b - a);
            pos[id] = {x[j] + t * (x[j + 1] - x[j]), y[i]};
        } else {
            int k = id - R * C, i = k / C, j = k % C;
            double a = z(i, j), b = z(i + 1, j);
            double t = (level - a) / (b - a);
            pos[id] = {x[j], y[i] + t * (y[i + 1] - y[i])};
        }
    };
    // Records the segment in both directions, so that walk can pass along it from either end.
    // Being the only place that marks edges as crossed, it also guarantees that a crossed edge has
    // at least one neighbour.
    auto link = [&](int a, int b) {
        cross_point(a), cross_point(b);
        int* na = &nb[std::size_t(a) * 2];
        int* nbb = &nb[std::size_t(b) * 2];
        (na[0] < 0 ? na[0] : na[1]) = b;
        (nbb[0] < 0 ? nbb[0] : nbb[1]) = a;
    };
    for (int i = 0; i + 1 < R; ++i) {
        for (int j = 0; j + 1 < C; ++j) {
            double a = z(i, j), b = z(i, j + 1), c = z(i + 1, j + 1), d = z(i + 1, j);
            // A cell with a non-finite corner contributes no segment, so lines stop at its sides
            // and leave a gap there.
            if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d)))
                continue;
            // One bit per corner, going round the cell from (i, j): a = 1, b = 2, c = 4, d = 8.
            // Complementary codes separate the same corners and share a case: 1 and 14 both cut
            // off corner a, joining the edges el and eb that meet there.
            int code =
                (above(a) ? 1 : 0) | (above(b) ? 2 : 0) | (above(c) ? 4 : 0) | (above(d) ? 8 : 0);
            if (code == 0 || code == 15) continue;
            int eb = hid(i, j), et = hid(i + 1, j), el = vid(i, j), er = vid(i, j + 1);
            switch (code) {
                case 1:
                case 14:
                    link(el, eb);
                    break;
                case 2:
                case 13:
                    link(eb, er);
                    break;
                case 3:
                case 12:
                    link(el, er);
                    break;
                case 4:
                case 11:
                    link(er, et);
                    break;
                case 6:
                case 9:
                    link(eb, et);
                    break;
                case 7:
                case 8:
                    link(el, et);
                    break;
                case 5:
                case 10: {
                    // Saddle: the mean of the corners decides which pairs are joined.
                    bool centre = above((a + b + c + d) / 4);
                    // In code 5 corners a and c are above; in code 10 b and d are. When the centre
                    // is on the same side as a, corners a and c are connected through the middle
                    // and the segments cut off d and b; otherwise they cut off a and c. For a = c
                    // = 4, b = d = 0 and level 1, the mean 2 is above, so b and d are cut off.
                    bool a_up = code == 5;
                    if (centre == a_up) {
                        link(el, et), link(eb, er);
                    } else {
                        link(el, eb), link(er, et);
                    }
                    break;
                }
                default:
                    break;
            }
        }
    }
    std::vector<char> used(NE, 0);
    // Follows neighbours from start, at each edge taking the one it did not come from. It ends at
    // a free slot (-1) for an open line or at a used edge for a loop. Lines shorter than two
    // points are dropped, so callers can rely on at least one segment per line.
    auto walk = [&](int start) {
        std::vector<QPointF> line;
        int prev = -1, cur = start;
        while (cur >= 0 && !used[cur]) {
            used[cur] = 1;
            line.push_back(pos[cur]);
            const int* n = &nb[std::size_t(cur) * 2];
            int next = n[0] != prev ? n[0] : n[1];
            if (n[0] == prev && n[1] == prev) next = -1;
            prev = cur, cur = next;
        }
        // A closed loop comes back to its start.
        if (cur == start && line.size() > 2) line.push_back(line.front());
        if (line.size() >= 2) out.push_back(std::move(line));
    };
    // Open lines must be taken first and from an end: started in the middle, walk would follow one
    // direction only and split the line in two. What is left afterwards is closed loops, where any
    // edge will do as start.
    for (int id = 0; id < NE; ++id) {
        if (!crossed[id] || used[id]) continue;
        const int* n = &nb[std::size_t(id) * 2];
        // A line also ends where the neighbouring cell was skipped for a non-finite corner.
        if (n[1] < 0) walk(id);  // an open end on the border of the grid
    }
    for (int id = 0; id < NE; ++id)
        if (crossed[id] && !used[id]) walk(id);
    return out;
}

// ---- bands ----

namespace {

// Fractional index of each target coordinate in an ascending coordinate list, -1 outside.
std::vector<double> fractional_index(const std::vector<double>& c, int n, double t0, double t1) {
    // Targets are the centres of n equal pixels running from t0 to t1, and t0 may be the larger.
    // The list c may ascend or descend. The integer part of a result is the lower grid index and
    // the fraction the way to the next one.
    std::vector<double> out(n, -1);
    const int m = int(c.size());
    if (m < 2) return out;
    bool asc = c.back() >= c.front();
    for (int k = 0; k < n; ++k) {
        double t = t0 + (k + 0.5) / n * (t1 - t0);
        double lo = asc ? c.front() : c.back(), hi = asc ? c.back() : c.front();
        if (t < lo || t > hi) continue;
        if (asc) {
            auto it = std::upper_bound(c.begin(), c.end(), t);
            // The clamp keeps j + 1 valid when t equals the last coordinate: j becomes m - 2 and
            // the result m - 1.
            int j = std::clamp(int(it - c.begin()) - 1, 0, m - 2);
            double w = c[j + 1] - c[j];
            out[k] = j + (w != 0 ? (t - c[j]) / w : 0.0);
        } else {
            // Searching backwards presents a descending list in ascending order. For c = {3, 2, 1}
            // and t = 2.25, jr is 1 and j is 1; t lies a quarter of the way from c[1] to c[0], so
            // the result is 1 - 0.25 = 0.75.
            auto it = std::upper_bound(c.rbegin(), c.rend(), t);
            int jr = std::clamp(int(it - c.rbegin()) - 1, 0, m - 2);
            int j = m - 1 - jr;  // c[j] <= t <= c[j-1]
            double w = c[j - 1] - c[j];
            out[k] = j - (w != 0 ? (t - c[j]) / w : 0.0);
        }
    }
    return out;
}

}  // namespace

QImage rasterize_bands(const std::vector<double>& x, const std::vector<double>& y,
                       const GridData& z, const std::vector<double>& levels,
                       const std::vector<QRgb>& colors, int w, int h, double x0, double x1,
                       double y0, double y1) {
    // The format holds premultiplied pixels and colours are written to it unchanged, so the caller
    // must pass them already premultiplied.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (z.rows < 2 || z.cols < 2 || levels.size() < 2 || colors.size() + 1 < levels.size())
        return img;
    std::vector<double> fx = fractional_index(x, img.width(), x0, x1);
    std::vector<double> fy = fractional_index(y, img.height(), y1, y0);  // top row first
    const double l0 = levels.front(), ln = levels.back();
    const int nb = int(levels.size()) - 1;
    // Uniform levels (the usual case) give the band by one division.
    double step = (ln - l0) / nb;
    // The division is allowed only if each level lies within a small tolerance of even spacing; a
    // single uneven level switches the whole image to the binary search.
    bool uniform = step > 0;
    for (int k = 1; k <= nb && uniform; ++k)
        if (std::fabs(levels[k] - (l0 + k * step)) > 1e-9 * std::fabs(step) * nb) uniform = false;
    // Column index and fraction are the same for every row, so they are worked out once here.
    std::vector<int> jcol(img.width());
    std::vector<double> tcol(img.width());
    for (int px = 0; px < img.width(); ++px) {
        if (fx[px] < 0) {
            jcol[px] = -1;
            continue;
        }
        // A pixel exactly on the last grid column uses the cell before it with fraction 1: with 5
        // columns, index 4 gives j = 3 and t = 1. This keeps j + 1 inside the row; the row index i
        // is limited likewise.
        int j = std::min(int(fx[px]), z.cols - 2);
        jcol[px] = j, tcol[px] = fx[px] - j;
    }
    for (int py = 0; py < img.height(); ++py) {
        if (fy[py] < 0) continue;
        int i = std::min(int(fy[py]), z.rows - 2);
        double s = fy[py] - i;
        const double* r0 = &z.v[std::size_t(i) * z.cols];
        const double* r1 = r0 + z.cols;
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        for (int px = 0; px < img.width(); ++px) {
            int j = jcol[px];
            if (j < 0) continue;
            double t = tcol[px];
            double a = r0[j] + t * (r0[j + 1] - r0[j]);
            double b = r1[j] + t * (r1[j + 1] - r1[j]);
            double v = a + s * (b - a);
            // Written as a negated test so that NaN fails it too. A NaN corner makes v NaN
            // throughout its cell, even where its weight is zero, so the whole cell stays
            // transparent.
            if (!(v >= l0 && v <= ln)) continue;
            int band;
            if (uniform) {
                // The cap puts the topmost level into the last band: with levels 0, 2, 4, 6 and v
                // = 6 the division gives 3, but the bands are 0 to 2.
                band = std::min(int((v - l0) / step), nb - 1);
                // Guard the rounding of the division at a level.
                if (band > 0 && v < levels[band])
                    --band;
                else if (band < nb - 1 && v >= levels[band + 1])
                    ++band;
            } else {
                // upper_bound finds the first level above v, so a value equal to a level falls in
                // the band that starts there. At the last level it returns the end, and the clamp
                // brings that back to the last band.
                band = int(std::upper_bound(levels.begin(), levels.end(), v) - levels.begin()) - 1;
                band = std::clamp(band, 0, nb - 1);
            }
            line[px] = colors[band];
        }
    }
    return img;
}

// ---- the artist ----

std::string ContourSet::format_level(double v) const {
    // Finds the fewest decimals that write the level spacing as a whole number of last digits, so
    // all labels of a set have equal precision. A spacing of 0.25 becomes 2.5 and then 25, giving
    // two decimals: 0.5 is written "0.50".
    double step = levels_.size() > 1 ? std::fabs(levels_[1] - levels_[0]) : 0;
    int dec = 0;
    if (step > 0) {
        for (; dec < 12; ++dec) {
            double s = step * std::pow(10.0, dec);
            if (std::fabs(s - std::round(s)) < 1e-6 * std::max(1.0, s)) break;
        }
    }
    if (std::fabs(v) < step * 1e-9) v = 0;
    std::string s = fmt::format("{:.{}f}", v, dec);
    // Replaces the ASCII hyphen with the typographic minus sign, U+2212.
    if (!s.empty() && s[0] == '-') s.replace(0, 1, "\u2212");
    return s;
}

void ContourSet::clabel(double fontsize, bool inline_labels) {
    // Only stores the settings; a size being present is what turns labels on, and positions are
    // worked out afresh in each draw_lines.
    label_size_ = fontsize;
    inline_ = inline_labels;
}

DataBounds ContourSet::data_bounds() const {
    DataBounds b;
    for (double v : x_) b.add_x(v);
    for (double v : y_) b.add_y(v);
    return b;
}

void ContourSet::draw(Renderer& r) {
    if (filled_)
        draw_filled(r);
    else
        draw_lines(r);
}

void ContourSet::draw_filled(Renderer& r) {
    Axes* ax = axes();
    if (!ax || x_.empty() || y_.empty() || levels_.size() < 2) return;
    QPointF p0 = ax->to_display(x_.front(), y_.front()), p1 = ax->to_display(x_.back(), y_.back());
    // Normalised because either axis may run backwards, which would give a negative width or
    // height.
    QRectF target = QRectF(p0, p1).normalized();
    QRectF box = ax->box();
    QRectF vis = target.intersected(box);
    if (vis.isEmpty()) return;
    // The extent is reported even when the renderer is not painting, so this must come before the
    // return below.
    r.add_ink(vis);
    if (!r.painting()) return;
    // Paint only the visible part, one image pixel per device pixel.
    double s = r.vector() ? 4.0 : r.device_scale();
    int w = std::max(1, int(std::ceil(vis.width() * s))),
        h = std::max(1, int(std::ceil(vis.height() * s)));
    // The visible corners go back to data coordinates, and da, the top left one, supplies the
    // value for the image's top row. On an inverted axis the start exceeds the end, which
    // rasterize_bands accepts.
    auto da = ax->to_data(vis.topLeft()), db = ax->to_data(vis.bottomRight());
    if (!da || !db) return;
    std::vector<QRgb> colors;
    for (const Color& c : bands_) colors.push_back(c.qcolor(alpha()).rgba());
    for (QRgb& c : colors) c = qPremultiply(c);
    QImage img =
        rasterize_bands(x_, y_, z_, levels_, colors, w, h, da->x(), db->x(), db->y(), da->y());
    QPainter* p = r.painter();
    p->save();
    // Smoothing would blend neighbouring pixels and blur the band edges.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->drawImage(vis, img);
    p->restore();
}

namespace {
double seg_len(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}
}  // namespace

void ContourSet::draw_lines(Renderer& r) {
    Axes* ax = axes();
    if (!ax) return;
    drawn_labels_.clear();
    r.set_clip(ax->box());
    // The size falls back to 10 so that the layout below has a font even when labels are off.
    QFont font = r.font(label_size_.value_or(10));
    // Label centres placed so far: each new label goes where it stands farthest from them,
    // and is left out when it would crowd one.
    std::vector<QPointF> placed;
    for (const Level& lv : lines_) {
        QPen pen = make_pen(r, lv.color.qcolor(alpha()), linewidth_, {}, Qt::RoundCap);
        QString text = QString::fromStdString(format_level(lv.value));
        TextBlock tb = r.layout_text(text, font);
        double gap = tb.width + r.pt(label_size_.value_or(10)) * 0.6;
        // Minimum distance between label centres: the length of the gap or 2.5 times the font
        // size, whichever is larger.
        double crowd = std::max(gap, r.pt(label_size_.value_or(10)) * 2.5);
        for (const auto& line : lv.lines) {
            std::vector<QPointF> d(line.size());
            for (std::size_t k = 0; k < line.size(); ++k)
                d[k] = ax->to_display(line[k].x(), line[k].y());
            // acc[k] is the length along the line in display units up to vertex k. Measuring after
            // the transform keeps label gaps the same size at any zoom.
            std::vector<double> acc(d.size(), 0);
            for (std::size_t k = 1; k < d.size(); ++k)
                acc[k] = acc[k - 1] + seg_len(d[k - 1], d[k]);
            double total = acc.back();
            // Returns the point at arc length s and the index k of the vertex ending its segment.
            // With acc = {0, 3, 7} and s = 5, k is 2 and the point lies halfway between d[1] and
            // d[2]. The clamp to 1 keeps k - 1 valid at s = 0.
            auto at = [&](double s) {
                auto it = std::lower_bound(acc.begin(), acc.end(), s);
                std::size_t k =
                    std::clamp<std::size_t>(std::size_t(it - acc.begin()), 1, d.size() - 1);
                double L = acc[k] - acc[k - 1];
                double t = L > 0 ? (s - acc[k - 1]) / L : 0;
                return std::pair{d[k - 1] + t * (d[k] - d[k - 1]), k};
            };
            bool label = label_size_ && total > 1.5 * gap;
            double mid = total / 2;
            if (label) {
                // Candidates along the line, inside the box, away from the ends.
                double best = -1;
                QRectF inner = ax->box().adjusted(gap / 2, gap / 4, -gap / 2, -gap / 4);
                for (int c = 1; c < 16; ++c) {
                    double s = total * c / 16;
                    // Keeps the whole gap on the line, so that both cut points exist.
                    if (s < gap / 2 || s > total - gap / 2) continue;
                    QPointF q = at(s).first;
                    if (!inner.contains(q)) continue;
                    double dmin = 1e300;
                    for (QPointF o : placed) dmin = std::min(dmin, seg_len(o, q));
                    // The strict comparison keeps the earliest of equal candidates. While nothing
                    // has been placed they all tie at 1e300, so the first one that fits wins.
                    if (dmin > best) best = dmin, mid = s;
                }
                label = best >= crowd;
            }
            if (!label) {
                r.draw_polyline(d.data(), int(d.size()), pen);
                continue;
            }
            // The line stops gap/2 either side of its label.
            double c0 = mid - gap / 2, c1 = mid + gap / 2;
            auto [pa, ka] = at(c0);
            auto [pb, kb] = at(c1);
            QPointF pm = at(mid).first;
            if (inline_) {
                // The first piece takes the vertices before the cut and ends at pa; the second
                // starts at pb and goes on from vertex kb. Vertices under the label belong to
                // neither.
                std::vector<QPointF> first(d.begin(), d.begin() + ka);
                first.push_back(pa);
                std::vector<QPointF> second{pb};
                second.insert(second.end(), d.begin() + kb, d.end());
                r.draw_polyline(first.data(), int(first.size()), pen);
                r.draw_polyline(second.data(), int(second.size()), pen);
            } else {
                r.draw_polyline(d.data(), int(d.size()), pen);
            }
            double dx = pb.x() - pa.x(), dy = pb.y() - pa.y();
            // The angle of the chord across the gap, negated because display y grows downwards.
            // The half turns keep text from standing upside down: a line running left gives -180,
            // which becomes 0.
            double rot = -std::atan2(dy, dx) * 180 / std::numbers::pi;
            if (rot > 90) rot -= 180;
            if (rot < -90) rot += 180;
            PlacedText pl = r.place_text(tb, pm, HAlign::Center, VAlign::Center, rot);
            r.draw_text(tb, pl, pm, rot, lv.color.qcolor(alpha()), HAlign::Center);
            drawn_labels_.push_back({format_level(lv.value), pm, rot});
            placed.push_back(pm);
        }
    }
    // Lifts the clip so that it does not carry over to whatever is drawn next.
    r.set_clip(std::nullopt);
}

namespace {

std::shared_ptr<ContourSet> make_set(bool filled, const std::vector<double>& x,
                                     const std::vector<double>& y, const GridData& z,
                                     const ContourProps& p) {
    // Sets only what goes through public setters; contour and contourf are friends of the class
    // and fill the private members themselves.
    auto cs = std::make_shared<ContourSet>();
    (void)filled, (void)x, (void)y, (void)z;
    cs->set_zorder(p.zorder);
    cs->set_alpha(p.alpha);
    return cs;
}

}  // namespace

std::shared_ptr<ContourSet> contour(Axes& ax, const std::vector<double>& x,
                                    const std::vector<double>& y, const GridData& z,
                                    const ContourProps& p) {
    auto cs = make_set(false, x, y, z, p);
    cs->filled_ = false;
    cs->x_ = x, cs->y_ = y, cs->z_ = z;
    cs->linewidth_ = p.linewidth;
    auto [lo, hi] = z.finite_range();
    cs->levels_ = contour_levels(lo, hi, p.levels, false);
    // The colour range runs from the first to the last level rather than over the data. With no
    // levels, 0 to 1 stands in.
    double vmin = cs->levels_.empty() ? 0 : cs->levels_.front();
    double vmax = cs->levels_.empty() ? 1 : cs->levels_.back();
    cs->mapping_ = ScalarMapping{Colormap(p.cmap), {vmin, vmax}};
    // Tracing happens once, in data coordinates; drawing only transforms the stored points, so a
    // change of view needs no new trace.
    for (double L : cs->levels_)
        cs->lines_.push_back({L, cs->mapping_(L), trace_contour(x, y, z, L)});
    ax.add(cs);
    if (!x.empty() && !y.empty()) {
        ax.set_xlim(x.front(), x.back());
        ax.set_ylim(y.front(), y.back());
    }
    return cs;
}

std::shared_ptr<ContourSet> contourf(Axes& ax, const std::vector<double>& x,
                                     const std::vector<double>& y, const GridData& z,
                                     const ContourProps& p) {
    auto cs = make_set(true, x, y, z, p);
    cs->filled_ = true;
    cs->x_ = x, cs->y_ = y, cs->z_ = z;
    cs->antialiased_ = p.antialiased;
    auto [lo, hi] = z.finite_range();
    cs->levels_ = contour_levels(lo, hi, p.levels, true);
    double vmin = cs->levels_.empty() ? 0 : cs->levels_.front();
    double vmax = cs->levels_.empty() ? 1 : cs->levels_.back();
    cs->mapping_ = ScalarMapping{Colormap(p.cmap), {vmin, vmax}};
    // Each band takes the colour of its midpoint: levels 0, 2, 4 give two bands, coloured for 1
    // and 3. This yields one colour fewer than levels, the count rasterize_bands requires.
    for (std::size_t k = 0; k + 1 < cs->levels_.size(); ++k)
        cs->bands_.push_back(cs->mapping_(0.5 * (cs->levels_[k] + cs->levels_[k + 1])));
    ax.add(cs);
    if (!x.empty() && !y.empty()) {
        ax.set_xlim(x.front(), x.back());
        ax.set_ylim(y.front(), y.back());
    }
    return cs;
}

}  // namespace vx::fig
