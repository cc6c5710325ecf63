#!/usr/bin/python3
"""The figure gallery drawn with matplotlib, page for page as tools/gallery/gallery.cpp draws it.

    /usr/bin/python3 bench/peers/gallery.py OUTPUT_DIR [--build BUILD_DIR]

Writes OUTPUT_DIR/mpl/NAME.png (100 dpi, tight box) and, with --build, runs BUILD_DIR/vx_gallery
into OUTPUT_DIR/vx/ and writes OUTPUT_DIR/side/NAME.png: ours on the left, matplotlib's on the
right, for looking at both together.
"""
import argparse
import os
import subprocess

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

ARROW_STYLES = ["->", "<-", "<->", "-|>", "<|-|>", "]-", "]-[", "fancy", "simple", "wedge"]
CMAPS = ["viridis", "plasma", "inferno", "magma", "cividis", "hot", "coolwarm", "RdBu", "seismic",
         "YlOrRd", "Blues", "Greens", "Spectral", "twilight", "hsv", "jet", "turbo", "rainbow",
         "gnuplot2", "cubehelix"]


def style(ax, fig, dark, box, grid, f=14):
    fg, bg = ("white", "#1a1a2e") if dark else ("black", "white")
    ax.tick_params(colors=fg, labelsize=f - 2)
    for s in ax.spines.values():
        s.set_color(fg)
    if not box:
        ax.spines["top"].set_visible(False)
        ax.spines["right"].set_visible(False)
    ax.set_facecolor(bg)
    fig.patch.set_facecolor(bg)
    if grid:
        ax.grid(True, linestyle="--", alpha=0.5, color=fg)
    h, l = ax.get_legend_handles_labels()
    if h:
        lg = ax.legend(loc="best", fontsize=f - 4, facecolor=bg, edgecolor=fg)
        for t in lg.get_texts():
            t.set_color(fg)


def labels(ax, title, xl, yl, f=14, color="black"):
    ax.set_title(title, fontsize=f + 2, pad=10, color=color)
    ax.set_xlabel(xl, fontsize=f, color=color)
    ax.set_ylabel(yl, fontsize=f, color=color)


def lines(fig):
    ax = fig.add_subplot()
    x = np.linspace(0, 10, 200)
    styles = ["-", "--", ":", "-.", "-"]
    names = ["Contínua", "Tracejada", "Pontilhada", "Traço-Ponto", "Grossa"]
    for k in range(5):
        ax.plot(x, np.sin(x + k * 0.6) * np.exp(-x / 12) + k * 0.3, linestyle=styles[k],
                linewidth=3.2 if k == 4 else 2.0, label=names[k])
    ax.set_title("Estilos de linha", fontsize=16, pad=10)
    ax.set_xlabel("Tempo (s)", fontsize=14)
    ax.set_ylabel("Sinal (u.a.)", fontsize=14)
    ax.tick_params(labelsize=12)
    ax.grid(True, linestyle="--", alpha=0.5, color="black")
    ax.legend(loc="best", fontsize=10)


def markers(fig):
    ax = fig.add_subplot()
    ms = ["o", "s", "^", "v", "D", "+", "x", "*", ".", ">"]
    names = ["Círculo", "Quadrado", "Triângulo ▲", "Triângulo ▼", "Diamante", "Cruz", "X",
             "Estrela", "Ponto", "Triângulo ▶"]
    x = np.linspace(0, 9, 10)
    for k in range(10):
        ax.plot(x, k + 0.3 * np.sin(x), linestyle="None" if k % 2 else "-", marker=ms[k],
                linewidth=1.0, markersize=8, label=names[k], clip_on=False)
    ax.set_xlim(0, 9)
    ax.set_title("Marcadores", fontsize=16, pad=10)
    ax.legend(loc="center right", fontsize=9, shadow=True)


def fit(fig):
    ax = fig.add_subplot()
    x = np.linspace(-5, 5, 60)
    st = 7
    noise = []
    for _ in x:
        st = (st * 6364136223846793005 + 1442695040888963407) % 2**64
        noise.append((st >> 11) * 2.0**-53 - 0.5)
    y = 3 * np.exp(-(x - 0.7) ** 2 / 1.62) + 0.1 + 0.15 * np.array(noise)
    ax.plot(x, y, color="#2980b9", linestyle="None", marker="o", markersize=6, label="Dados",
            picker=8, zorder=3)
    xf = np.linspace(-5, 5, 2000)
    ax.plot(xf, 3 * np.exp(-(xf - 0.7) ** 2 / 1.62) + 0.1, "--", color="#e74c3c", linewidth=2.0,
            label="Fit: Gaussiano", zorder=6)
    ax.text(0.02, 0.98,
            "Modelo: Gaussiano\nR² = 0.987654\nA  = 3.00012e+00\nμ  = 7.00031e-01\nσ  = 9.00107e-01",
            transform=ax.transAxes, va="top", family="monospace", fontsize=9,
            bbox=dict(boxstyle="round", pad=0.5, facecolor="white", edgecolor="gray", alpha=0.88))
    labels(ax, "Ajuste Gaussiano", "Deslocamento Raman (cm⁻¹)", "Intensidade (u.a.)")
    style(ax, fig, False, False, False)


def dark(fig):
    ax = fig.add_subplot()
    x = np.linspace(0, 4 * np.pi, 400)
    ax.plot(x, np.sin(x) * np.exp(-x / 8), color="#f1c40f", linewidth=2.0, label="Amortecida")
    ax.plot(x, np.exp(-x / 8), color="#1abc9c", linestyle="-.", linewidth=1.5, label="Envelope")
    labels(ax, "Modo escuro", "t (ms)", "Amplitude", 14, "white")
    style(ax, fig, True, True, True)


def bands(fig):
    ax = fig.add_subplot()
    t = np.linspace(0, 0.2, 300)
    mean = 1.0 - 0.25 / (1 + 0.5 * 0.003 / (0.003 + 2 * t))
    ax.fill_between(t, mean - 0.01 - 0.02 * t, mean + 0.01 + 0.02 * t, color="#3498db", alpha=0.2,
                    zorder=2, label="Incerteza ±σ  (n=4)", linewidth=0)
    ax.plot(t, mean, color="#2980b9", marker="o", linewidth=3.2, markersize=4,
            label="Média  (n=4)", zorder=4)
    ax.axhline(mean[0], color="#27ae60", linestyle=":", linewidth=1.2, alpha=0.8,
               label="I(0)  = 8.3333e-01")
    ax.axhline(mean[-1], color="#e67e22", linestyle=":", linewidth=1.2, alpha=0.8,
               label="I(∞) = 9.9000e-01")
    ax.text(0.012, 0.985, "I(t) = I₀·[1 − θ/2·ln(...)]\nθ  = 0.5000\ntc = 3.0000e-03 s\nR² = 0.99871",
            transform=ax.transAxes, va="top", family="monospace", fontsize=8.5, linespacing=1.45,
            zorder=10, bbox=dict(boxstyle="round", pad=0.55, facecolor="white",
                                 edgecolor="#2980b9", linewidth=1.2, alpha=0.92))
    labels(ax, "Lente Térmica — Média de 4 medição(ões)", "Tempo (s)", "I(t) / I(∞)")
    style(ax, fig, False, False, True)


ROWS = [["Amostra A", "0.4123", "2.871e-03", "0.99871"],
        ["Amostra B", "0.3988", "2.915e-03", "0.99802"],
        ["Amostra C", "0.4410", "2.799e-03", "0.99913"],
        ["Amostra D", "—", "—", "—"]]
HEAD = ["Amostra", "θ", "tc (s)", "R²"]


def style_table(t):
    for (r, c), cell in t.get_celld().items():
        cell.set_edgecolor("#c9d6e0")
        if r == 0:
            cell.set_facecolor("#1a2a3a")
            cell.set_text_props(color="white", fontweight="bold")
        else:
            cell.set_facecolor("#ffffff" if r % 2 == 1 else "#eef3f7")
            if c == 0:
                cell.set_text_props(fontweight="bold")
    t.auto_set_column_width(list(range(len(HEAD))))


def make_table(ax):
    t = ax.table(cellText=ROWS, colLabels=HEAD, cellLoc="center", loc="center")
    t.auto_set_font_size(False)
    t.set_fontsize(11)
    t.scale(1, 1.6)
    style_table(t)


def two_rows(fig):
    axes = fig.subplots(2, 1, gridspec_kw=dict(height_ratios=[2.2, 1], hspace=0.35))
    palette = ["#f1c40f", "#e91e63", "#1abc9c", "#2ecc71"]
    x = np.linspace(0, 10, 300)
    for i in range(4):
        k = 0.3 + 0.1 * i
        axes[0].plot(x, np.exp(-k * x) + 0.02 * np.sin(7 * x), color=palette[i], linewidth=2.6,
                     alpha=0.9, zorder=3, label="Amostra " + "ABCD"[i])
        axes[0].plot(x, np.exp(-k * x), color="#e74c3c", linewidth=1.7, zorder=6)
    axes[0].plot([], [], color="#e74c3c", linewidth=1.7, label="Ajuste teórico")
    axes[0].legend(fontsize=9, framealpha=0.9)
    axes[0].set_title("Lote: 4 amostras", fontsize=14, pad=10)
    axes[1].axis("off")
    make_table(axes[1])


def table(fig):
    ax = fig.add_subplot()
    ax.axis("off")
    ax.set_title("Parâmetros do Lote", fontsize=14, pad=12, fontweight="bold", color="#1a2a3a")
    make_table(ax)


def calibration(fig):
    ax = fig.add_subplot()
    x = [1, 2, 3, 4, 5]
    y = [0.41, 0.52, 0.58, 0.71, 0.80]
    ax.plot(x, y, "s", color="#2c3e50", markersize=8, label="Dados", zorder=5)
    ax.plot([1, 5], [0.415, 0.803], "-", color="#e74c3c", linewidth=2.0, label="Ajuste Linear",
            zorder=4)
    ax.set_xticks(x)
    ax.set_xticklabels(["10 mM", "20 mM", "30 mM", "40 mM", "50 mM"])
    ax.set_ylabel("θ", fontsize=14)
    ax.text(0.04, 0.96, "y = 0.0970·x + 0.3180\nR² = 0.9912", transform=ax.transAxes, va="top",
            family="monospace", fontsize=10,
            bbox=dict(boxstyle="round", pad=0.4, facecolor="white", edgecolor="gray", alpha=0.9))
    ax.legend(loc="lower right", fontsize=9, framealpha=0.9)
    ax.set_title("Curva de Calibração", fontsize=16, pad=10)


def stack(fig):
    ax = fig.add_subplot()
    palette = ["#f1c40f", "#e91e63", "#1abc9c", "#2ecc71", "#7f8c8d"]
    x = np.linspace(200, 1800, 800)
    for i in range(5):
        y = (1.2 * i + np.exp(-((x - 1000 - 30 * i) / 25) ** 2) +
             0.6 * np.exp(-((x - 1350) / 40) ** 2) + 0.3 * np.exp(-((x - 520) / 60) ** 2))
        name = f"Espectro {i + 1}"
        ax.plot(x, y, color=palette[i], linewidth=1.2, label=name)
        ax.text(x[-1], y[-1], "  " + name, va="center", ha="left", fontsize=8, color=palette[i])
    ax.set_yticks([])
    ax.legend(loc="upper left", fontsize=9, framealpha=0.9)
    labels(ax, "Espectros empilhados", "Deslocamento Raman (cm⁻¹)", "Intensidade (deslocada)")


def arrows(fig):
    ax = fig.add_subplot()
    ax.set_xlim(0, 10)
    ax.set_ylim(0, 11)
    for i, st in enumerate(ARROW_STYLES):
        y = 10 - i
        ax.annotate("", xy=(5, y + 0.4), xytext=(1, y),
                    arrowprops=dict(arrowstyle=st, mutation_scale=20, color="darkred", lw=2.0),
                    zorder=300)
        ax.text(3, y + 0.2, st, fontsize=12, color="darkred", zorder=301)
    ax.text(0.78, 0.75, "Anotação", transform=ax.transAxes, ha="center", va="center", fontsize=12,
            zorder=200, bbox=dict(boxstyle="round", pad=0.5, facecolor="white", edgecolor="gray",
                                  linewidth=1.5, alpha=0.7))
    ax.text(0.78, 0.45, "Girada 30°\nduas linhas", transform=ax.transAxes, ha="center",
            va="center", rotation=30, fontsize=14, fontweight="bold", color="#8e44ad", zorder=200,
            bbox=dict(boxstyle="round", pad=0.5, facecolor="#fdf2e9", edgecolor="#e67e22",
                      linewidth=1.5))
    ax.text(0.78, 0.15, "Sem borda", transform=ax.transAxes, ha="center", va="center",
            fontsize=12, zorder=200,
            bbox=dict(boxstyle="round", pad=0.5, facecolor="white", linewidth=0, alpha=0.7))
    ax.set_title("Setas e caixas de texto", fontsize=16, pad=10)


def mosaic(fig):
    axes = fig.subplots(2, 3, sharex=True, gridspec_kw=dict(wspace=0.35, hspace=0.3)).ravel()
    x = np.linspace(0, 2 * np.pi, 200)
    axes[0].plot(x, 3e6 * np.sin(x), linewidth=2)
    axes[0].set_title("×10⁶ no eixo", fontsize=11)
    axes[1].plot(x, 2e-5 * np.cos(x), linewidth=2)
    axes[1].set_title("×10⁻⁵ no eixo", fontsize=11)
    axes[2].plot(x, x * x, color="#8e44ad", linewidth=2)
    axes[2].set_yticks([0, 10, 20, 30, 40])
    axes[2].set_yticklabels(["zero", "dez", "vinte", "trinta", "quarenta"])
    axes[2].set_title("Marcas próprias", fontsize=11)
    axes[3].plot(x, np.sin(3 * x), linewidth=2)
    axes[3].set_yticks([])
    axes[3].set_title("Sem marcas em y", fontsize=11)
    axes[4].axis("off")
    axes[4].text(0.5, 0.5, "Eixo desligado", transform=axes[4].transAxes, ha="center",
                 va="center", fontsize=12)
    axes[5].plot(np.cos(x), np.sin(x), color="#16a085", linewidth=2)
    axes[5].set_box_aspect(1.0)
    axes[5].set_title("Caixa quadrada", fontsize=11)
    axes[5].spines["right"].set_color("#e74c3c")
    axes[5].spines["top"].set_visible(False)


def legends(fig):
    axes = fig.subplots(2, 2, gridspec_kw=dict(wspace=0.25, hspace=0.3)).ravel()
    x = np.linspace(0, 1, 50)
    locs = ["upper left", "lower center", "center", "best"]
    for k, ax in enumerate(axes):
        ax.plot(x, x * x, label="quadrado")
        ax.plot(x, np.sqrt(x), marker=">", markersize=5, label="raiz")
        ax.fill_between(x, x * x, np.sqrt(x), color="#95a5a6", alpha=0.3, label="entre",
                        linewidth=0)
        ax.set_title(locs[k], fontsize=11)
    axes[0].legend(loc=locs[0], fontsize=8)
    axes[1].legend(loc=locs[1], fontsize=10, frameon=False)
    lg = axes[2].legend(loc=locs[2], fontsize=12, shadow=True, facecolor="#fdf2e9",
                        edgecolor="#e67e22", framealpha=1.0)
    for t in lg.get_texts():
        t.set_color("#8e44ad")
    axes[3].legend(loc=locs[3], fontsize=9, framealpha=0.5)


def colormaps(fig):
    ax = fig.add_subplot()
    n = len(CMAPS)
    for k, name in enumerate(CMAPS):
        y0 = n - 1 - k + 0.15
        ax.imshow(np.linspace(0, 1, 256)[None, :], aspect="auto", cmap=name,
                  extent=(0, 1, y0, y0 + 0.7))
    ax.set_xlim(0, 1)
    ax.set_ylim(0, n)
    ax.set_yticks([n - 1 - k + 0.5 for k in range(n)])
    ax.set_yticklabels(CMAPS)
    ax.set_xticks([])
    ax.set_title("Mapas de cores", fontsize=14, pad=8)


def log_axes(fig):
    axs = fig.subplots(1, 2, gridspec_kw={"wspace": 0.3})
    t = np.linspace(0.2, 10, 25)
    y = 5.0 * np.exp(-t / 1.2) + 1e-3
    e = np.where(np.arange(len(t)) + 4 >= len(t), 1.5 * y, 0.15 * y)
    axs[0].plot(t, y, linestyle="none", marker="o", label="Dados")
    axs[0].errorbar(t, y, yerr=e, fmt="none", ecolor="#1f77b4", elinewidth=1.0, capsize=3.0)
    axs[0].set_yscale("log")
    labels(axs[0], "Decaimento (log Y)", "Tempo (s)", "Sinal (u.a.)", 12)
    x = np.linspace(1, 1000, 200)
    axs[1].plot(x, 2.0 * x ** -1.5, label="x^-1.5")
    axs[1].plot(x, 0.5 * x ** 0.5, label="x^0.5")
    axs[1].set_xscale("log")
    axs[1].set_yscale("log")
    labels(axs[1], "Lei de potência (log-log)", "x", "y", 12)
    for a in axs:
        style(a, fig, False, True, True, 12)


def residuals(fig):
    axs = fig.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 1], "hspace": 0.08})
    x = np.linspace(0, 10, 30)
    f = 3.0 * np.exp(-x / 2.0) + 0.5
    e = 0.05 + 0.02 * x
    y = f + e * np.sin(3.1 * np.arange(len(x)))
    axs[0].fill_between(x, f - 0.08 - 0.01 * x, f + 0.08 + 0.01 * x, color="#e74c3c", alpha=0.2,
                        zorder=5, label="IC 95 %")
    axs[0].plot(x, y, linestyle="none", marker="o", zorder=3, label="Dados")
    axs[0].errorbar(x, y, yerr=e, fmt="none", ecolor="#1f77b4", elinewidth=1.0, capsize=2.5,
                    zorder=2.9)
    axs[0].plot(x, f, color="#e74c3c", linestyle="--", linewidth=2.0, zorder=6,
                label="Fit: Exp. Decaimento")
    axs[0].tick_params(labelbottom=False)
    labels(axs[0], "Ajuste ponderado", "", "Sinal (u.a.)", 12)
    axs[1].axhline(0.0, color="gray", linestyle="--", linewidth=1.0)
    axs[1].plot(x, y - f, color="#2c3e50", linestyle="none", marker="o", markersize=3.5)
    axs[1].errorbar(x, y - f, yerr=e, fmt="none", ecolor="#2c3e50", elinewidth=0.8, capsize=1.5)
    axs[1].set_xlabel("Tempo (s)", fontsize=12)
    axs[1].set_ylabel("Resíduos", fontsize=12)
    for a in axs:
        style(a, fig, False, False, False, 12)


PAGES = [("01_lines", lines), ("02_markers", markers), ("03_fit", fit), ("04_dark", dark),
         ("05_bands", bands), ("06_two_rows", two_rows), ("07_table", table),
         ("08_calibration", calibration), ("09_stack", stack), ("10_arrows", arrows),
         ("11_mosaic", mosaic), ("12_legends", legends), ("13_colormaps", colormaps),
         ("14_log_axes", log_axes), ("15_residuals", residuals)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--build")
    args = ap.parse_args()
    mpl_dir = os.path.join(args.out, "mpl")
    os.makedirs(mpl_dir, exist_ok=True)
    for name, make in PAGES:
        fig = plt.figure(figsize=(10, 7), dpi=100)
        make(fig)
        fig.savefig(os.path.join(mpl_dir, name + ".png"), dpi=100, bbox_inches="tight",
                    facecolor=fig.get_facecolor())
        plt.close(fig)
    if not args.build:
        return
    vx_dir = os.path.join(args.out, "vx")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([os.path.join(args.build, "vx_gallery"), vx_dir], check=True, env=env)
    side = os.path.join(args.out, "side")
    os.makedirs(side, exist_ok=True)
    for name, _ in PAGES:
        a = plt.imread(os.path.join(vx_dir, name + ".png"))[:, :, :3]
        b = plt.imread(os.path.join(mpl_dir, name + ".png"))[:, :, :3]
        h = max(a.shape[0], b.shape[0])
        pad = lambda im: np.vstack([im, np.ones((h - im.shape[0], im.shape[1], 3))])
        gap = np.full((h, 12, 3), 0.5)
        plt.imsave(os.path.join(side, name + ".png"), np.hstack([pad(a), gap, pad(b)]))
        print(name)


if __name__ == "__main__":
    main()
