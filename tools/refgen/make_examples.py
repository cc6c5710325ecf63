#!/usr/bin/python3
"""Writes the example data of examples/ (fixed seed, so the files are reproducible).

tl_chopper.txt      a thermal-lens recording: 10 chopper cycles of 100 ms sampled every 50 us
                    (20,480 samples), tab-separated time (s) and probe signal (V). Each cycle is
                    a mode-mismatched Shen transient while the excitation is on and the mirrored
                    relaxation while it is off, with detector noise and a slow laser drift.
raman_spectrum.csv  a Raman-like spectrum: D, G and D' bands of a disordered carbon (the G and
                    D' bands overlap) over a broad fluorescence background, with shot noise;
                    decimal comma and semicolons, as a Brazilian-locale spreadsheet exports it.
samples.xlsx        a small calibration workbook: concentration, absorbance and its standard
                    deviation over three readings.

Run: /usr/bin/python3 tools/refgen/make_examples.py [OUT_DIR]
"""
import os
import sys

import numpy as np
import openpyxl

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "examples")
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(20261220)


# ---- thermal lens ------------------------------------------------------------------------------
def shen(t, I0, theta, tc, m, V):
    """Probe intensity of the mode-mismatched thermal lens (Shen et al., 1992), M = m."""
    t = np.maximum(t, 1e-30)
    arg = 2 * m * V / (((1 + 2 * m) ** 2 + V ** 2) * (tc / (2 * t)) + 1 + 2 * m + V ** 2)
    return I0 * (1 - theta / 2 * np.arctan(arg)) ** 2


I0, theta, tc, m, V = 1.20, 0.085, 2.4e-3, 32.0, 1.73
period, dt, n = 0.100, 50e-6, 20480
pretrigger = 2.0e-3                       # the recording starts 2 ms before the first opening
t = np.arange(n) * dt
phase = np.mod(t - pretrigger, period)    # time since the chopper last opened
half = period / 2
on = phase < half
end_of_on = shen(np.array([half]), I0, theta, tc, m, V)[0]
signal = np.where(on, shen(phase, I0, theta, tc, m, V),
                  # while blocked the lens fades the way it formed (linear superposition)
                  I0 + end_of_on - shen(phase - half, I0, theta, tc, m, V))
signal[t < pretrigger] = I0               # before the first opening the beam is unperturbed
drift = 1 + 0.004 * np.sin(2 * np.pi * t / 3.7)
signal = signal * drift + rng.normal(0, 1.5e-3, n)
with open(os.path.join(out, "tl_chopper.txt"), "w", encoding="utf-8") as f:
    f.write("# Lente térmica — chopper 10 Hz, excitação 532 nm, 50 us por ponto\n")
    f.write("Tempo (s)\tSinal (V)\n")
    for ti, si in zip(t, signal):
        f.write(f"{ti:.5f}\t{si:.6f}\n")

# ---- Raman ---------------------------------------------------------------------------------------
shift = np.linspace(1000.0, 1900.0, 901)


def lorentz(x, A, x0, g):
    return A * g ** 2 / ((x - x0) ** 2 + g ** 2)


bands = lorentz(shift, 820, 1350, 55) + lorentz(shift, 1250, 1585, 30) + lorentz(shift, 380, 1618, 18)
fluorescence = 900 + 0.55 * (shift - 1000) + 2600 * np.exp(-((shift - 2300) / 900) ** 2)
counts = rng.poisson(bands + fluorescence).astype(float)
with open(os.path.join(out, "raman_spectrum.csv"), "w", encoding="utf-8") as f:
    f.write("# Espectro Raman — carbono desordenado, laser 532 nm, 10 s x 3 acumulações\n")
    f.write("Deslocamento Raman;Intensidade (contagens)\n")
    for x, y in zip(shift, counts):
        f.write(f"{x:.2f};{y:.1f}\n".replace(".", ","))

# ---- workbook ------------------------------------------------------------------------------------
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Calibração"
ws.append(["Concentração (mg/L)", "Absorbância", "Desvio padrão"])
for c in [0.0, 0.5, 1.0, 2.0, 4.0, 6.0, 8.0, 10.0]:
    reads = 0.0123 + 0.0451 * c + rng.normal(0, 0.002, 3)
    ws.append([c, round(float(reads.mean()), 4), round(float(reads.std(ddof=1)), 4)])
wb.save(os.path.join(out, "samples.xlsx"))
print("written to", os.path.abspath(out))
