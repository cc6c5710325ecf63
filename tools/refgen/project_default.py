#!/usr/bin/python3
"""Writes tests/data/project/default.vnx: the project file of a workspace saved right after
start, with every control at its default, in the JSON layout of the project format (two-space
indentation, ASCII with \\u escapes, shortest round-trip numbers, no final line break)."""
import json
import pathlib

DEFAULTS = {
    "mode": "experimental",
    "graph_type": "",
    "expression": "",
    "params_box": "BOX=\n",
    "xmin": "-10",
    "xmax": "10",
    "ymin": "-10",
    "ymax": "10",
    "title": "",
    "xlabel": "",
    "ylabel": "",
    "zlabel": "",
    "cmap": "viridis",
    "font_size": 14.0,
    # 0.5..8 in 31 steps: the default 2.0 lies between grid points and the slider stands on
    # the grid point nearest it, 0.5 + 6 * 7.5 / 31.
    "linewidth": 0.5 + 6 * (8 - 0.5) / 31,
    "alpha": 0.9,
    "alpha_floor": 0.85,
    # The azimuth slider spans -180..180; its default view angle 250 is stored as -110.
    "azim": -110.0,
    "elev": 30.0,
    "resolution": 200.0,
    "dark_mode": 0,
    "show_grid": 0,
    "box_style": 0,
    "overlay_mode": 0,
    "fix_axis_window": 0,
    "show_x_labels": 1,
    "show_y_labels": 1,
    "show_z_labels": 1,
    "norm_type": "Nenhuma",
    "fit_type": "Nenhum",
    "apply_smooth": 0,
    "smooth_window": 11.0,
    "cross_sections": False,
    "cross_count": 3,
    "cross_positions": "20, 50, 80",
    "style_3d": "Cubo Completo",
    "curve_colors": "",
    "exp_line_style": "Contínua   ────",
    "exp_marker": "Nenhum",
    "exp_marker_size": 6.0,
    "exp_color": "",
    "raman_baseline": "Nenhuma (dados brutos)",
    "raman_xmin": "",
    "raman_xmax": "",
    "tl_edge": "Descida (θ > 0)",
    "batch_edge": "Descida (θ > 0)",
    # Added later: the error column, log axes, residual panel and confidence band. A file
    # without them loads with "--" and the boxes unticked.
    "col_err": "--",
    "log_x": 0,
    "log_y": 0,
    "show_residuals": 0,
    "show_confidence": 0,
}

if __name__ == "__main__":
    out = pathlib.Path(__file__).resolve().parents[2] / "tests/data/project/default.vnx"
    out.write_bytes(json.dumps(DEFAULTS, indent=2).encode("ascii"))
