#!/usr/bin/python3
"""Reference fits of every library model on noisy synthetic data.

For each of the 25 searchable models: a curve from known parameters plus seeded Gaussian noise,
the closed-form starting values (the same rules as the engine's estimates), and the result of
scipy.optimize.curve_fit (Levenberg-Marquardt, maxfev=30000) from that start. Writes
tests/data/fits/model_fits.json.

    /usr/bin/python3 tools/refgen/model_fits.py
"""
import json
import math
import os

import numpy as np
from scipy.optimize import curve_fit
from scipy.special import erf

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "fits",
                   "model_fits.json")


# ---- the models, with the same evaluation guards as the engine ---------------------------
def _nz(t):
    return 1e-15 if t == 0 else t


def _w(s):
    return max(abs(s), 1e-15)


def m_linear(x, a, b): return a * x + b
def m_quadratic(x, a, b, c): return a * x**2 + b * x + c
def m_cubic(x, a, b, c, d): return a * x**3 + b * x**2 + c * x + d
def m_quartic(x, a, b, c, d, e): return a * x**4 + b * x**3 + c * x**2 + d * x + e
def m_exp_decay(x, A, tau, C): return A * np.exp(-x / _nz(tau)) + C
def m_exp_growth(x, A, tau, C): return A * (1 - np.exp(-x / _nz(tau))) + C


def m_double_exp(x, A1, t1, A2, t2):
    return A1 * np.exp(-x / _nz(t1)) + A2 * np.exp(-x / _nz(t2))


def m_stretched_exp(x, A, tau, beta):
    return A * np.exp(-(np.abs(x) / _w(tau)) ** np.clip(beta, 0.1, 3.0))


def m_gaussian(x, A, mu, s): return A * np.exp(-(x - mu)**2 / (2 * _w(s)**2))


def m_double_gaussian(x, A1, mu1, s1, A2, mu2, s2):
    return m_gaussian(x, A1, mu1, s1) + m_gaussian(x, A2, mu2, s2)


def m_lognormal(x, A, mu, s):
    xx = np.where(x <= 0, 1e-15, x)
    return A * np.exp(-(np.log(xx) - mu)**2 / (2 * _w(s)**2)) / xx


def m_lorentzian(x, A, x0, g):
    g = _w(g)
    return A * g**2 / ((x - x0)**2 + g**2)


def m_double_lorentzian(x, A1, x01, g1, A2, x02, g2):
    return m_lorentzian(x, A1, x01, g1) + m_lorentzian(x, A2, x02, g2)


def m_pseudo_voigt(x, A, x0, s, g, eta):
    eta = np.clip(eta, 0, 1)
    s, g = _w(s), _w(g)
    return A * (eta * g**2 / ((x - x0)**2 + g**2) + (1 - eta) * np.exp(-(x - x0)**2 / (2 * s**2)))


def m_sinusoidal(x, A, w, phi, C): return A * np.sin(w * x + phi) + C
def m_damped_osc(x, A, tau, w, phi, C): return A * np.exp(-x / _nz(tau)) * np.cos(w * x + phi) + C
def m_power_law(x, A, n, C): return A * np.sign(x) * np.abs(x + 1e-15)**n + C
def m_sigmoid(x, A, k, x0): return A / (1 + np.exp(-k * (x - x0)))
def m_tanh_func(x, A, k, x0, C): return A * np.tanh(k * (x - x0)) + C
def m_erf_func(x, A, k, x0, C): return A * erf(k * (x - x0)) + C


def m_fano(x, A, x0, g, q):
    e = (x - x0) / _w(g)
    return A * (q + e)**2 / (1 + e**2)


def m_hill(x, A, K, n):
    xx = np.where(x < 0, 0.0, x)
    return A * xx**n / (_w(K)**n + xx**n)


def m_hyperbola(x, A, B): return A * x / (_nz(B) + x)


def m_thermal_lens(t, I, th, tc):
    tt = np.where(np.abs(t) < 1e-30, 1e-30, t)
    return I * (1 - th / (1 + 2 * tc / tt))**2


def m_thermal_lens_offset(t, I, th, tc, C): return m_thermal_lens(t, I, th, tc) + C


# ---- the estimate rules -------------------------------------------------------------------
def p0_for(name, x, y):
    n = len(x)
    A = float(np.max(np.abs(y)))
    mu = float(x[int(np.argmax(y))])
    s = float(np.std(x)) or 1.0
    xbar, ybar = float(np.mean(x)), float(np.mean(y))
    S = float(x[-1] - x[0]) if x[-1] != x[0] else 1.0
    C = float(np.min(y))
    tau = abs(S) / 3
    w = 2 * math.pi / S
    h = float(x[n // 2]) if n > 1 else xbar
    Ip = float(y[0]) if y[0] != 0 else A
    r = float(y[-1] / y[0]) if y[0] != 0 else 0.5
    th0 = 1 - math.sqrt(max(r, 1e-6))
    t0 = abs(h - float(x[0])) if h != x[0] else tau
    table = {
        "Linear": [1.0, ybar],
        "Quadrático": [0.0, 1.0, ybar],
        "Cúbico": [0.0, 0.0, 1.0, ybar],
        "Quártico": [0.0, 0.0, 0.0, 1.0, ybar],
        "Exp. Decaimento": [A, tau, C],
        "Exp. Crescimento": [A, tau, C],
        "Duplo Exponencial": [0.6 * A, 0.5 * tau, 0.4 * A, 2 * tau],
        "Exp. Esticada (KWW)": [A, tau, 1.0],
        "Gaussiano": [A, mu, s],
        "Duplo Gaussiano": [0.6 * A, mu - s, 0.7 * s, 0.4 * A, mu + s, 0.7 * s],
        "Log-Normal": [A, math.log(max(abs(mu), 1e-10)), s],
        "Lorentziano": [A, mu, s],
        "Duplo Lorentziano": [0.6 * A, mu - s, 0.5 * s, 0.4 * A, mu + s, 0.5 * s],
        "Pseudo-Voigt": [A, mu, s, s, 0.5],
        "Senoidal": [A / 2, w, 0.0, ybar],
        "Oscilação Amortecida": [A, tau, w, 0.0, C],
        "Lei de Potência": [A, 1.0, C],
        "Sigmoide": [A, 1 / S, xbar],
        "Tangente Hiperbólica": [A / 2, 1 / S, xbar, ybar],
        "Função Erro (Erf)": [A / 2, 1 / S, xbar, ybar],
        "Fano": [A, mu, s, 1.0],
        "Hill (Cooperatividade)": [A, max(h, 1e-10), 1.5],
        "Hipérbole (Michaelis)": [A, max(h, 1e-10)],
        "Lente Térmica (Shen)": [Ip, th0, t0],
        "Lente Térmica + Offset": [Ip, th0, t0, 0.0],
    }
    return table.get(name, [1.0, 1.0])


# ---- the benchmark's series ---------------------------------------------------------------
MASK = (1 << 64) - 1


def bench_series(n):
    """The series of bench/bench_fit.cpp (bench/fit_series.h), bit for bit."""
    state = 20261220

    def uniform():
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) & MASK
        return (state >> 11) * 2.0**-53

    x = np.empty(n)
    y = np.empty(n)
    for i in range(n):
        x[i] = -5.0 + 10.0 * i / (n - 1)
        d = x[i] - 0.7
        noise = uniform() + uniform() + uniform() + uniform() - 2.0
        y[i] = 3.0 * math.exp(-(d * d) / (2.0 * 0.9 * 0.9)) + 0.1 + 0.05 * noise
    return x, y


# ---- the synthetic cases: model, function, x grid, true parameters, noise level ----------
def grid(a, b, n=80):
    return np.linspace(a, b, n)


CASES = [
    ("Linear", m_linear, grid(0, 10), [2.5, -1.0], 0.2),
    ("Quadrático", m_quadratic, grid(-2, 8), [0.3, -2.0, 1.0], 0.2),
    ("Cúbico", m_cubic, grid(-3, 3), [0.5, -1.0, 2.0, 1.0], 0.3),
    ("Quártico", m_quartic, grid(-2, 2), [0.2, 0.1, -1.0, 0.5, 2.0], 0.05),
    ("Exp. Decaimento", m_exp_decay, grid(0, 10), [3.0, 2.0, 0.5], 0.03),
    ("Exp. Crescimento", m_exp_growth, grid(0, 10), [2.0, 1.5, 0.3], 0.03),
    ("Duplo Exponencial", m_double_exp, grid(0, 15), [2.0, 0.5, 1.0, 4.0], 0.01),
    ("Exp. Esticada (KWW)", m_stretched_exp, grid(0, 15), [2.0, 3.0, 0.7], 0.01),
    ("Gaussiano", m_gaussian, grid(-4, 6), [5.0, 1.0, 0.8], 0.05),
    ("Duplo Gaussiano", m_double_gaussian, grid(0, 10), [3.0, 2.1, 1.5, 1.8, 7.9, 1.5], 0.02),
    ("Log-Normal", m_lognormal, grid(0.5, 10), [2.0, 1.0, 0.4], 0.005),
    ("Lorentziano", m_lorentzian, grid(-3, 7), [4.0, 2.0, 0.5], 0.04),
    ("Duplo Lorentziano", m_double_lorentzian, grid(0, 10), [3.0, 4.0, 0.6, 2.4, 7.0, 0.6], 0.02),
    ("Pseudo-Voigt", m_pseudo_voigt, grid(-1, 3), [3.0, 1.0, 1.0, 0.8, 0.6], 0.01),
    ("Senoidal", m_sinusoidal, grid(0, 10), [1.5, 0.7, 0.3, 0.5], 0.05),
    ("Oscilação Amortecida", m_damped_osc, grid(0, 10), [2.0, 5.0, 0.7, 0.2, 0.1], 0.03),
    ("Lei de Potência", m_power_law, grid(0.1, 5), [1.5, 1.7, 0.5], 0.05),
    ("Sigmoide", m_sigmoid, grid(0, 10), [3.0, 1.5, 5.0], 0.03),
    ("Tangente Hiperbólica", m_tanh_func, grid(0, 10), [1.5, 0.8, 4.0, 0.5], 0.03),
    ("Função Erro (Erf)", m_erf_func, grid(0, 10), [1.0, 0.6, 5.0, 1.0], 0.02),
    ("Fano", m_fano, grid(-5, 7), [2.0, 1.0, 0.8, 1.5], 0.05),
    ("Hill (Cooperatividade)", m_hill, grid(0, 8), [3.0, 2.0, 2.5], 0.03),
    ("Hipérbole (Michaelis)", m_hyperbola, grid(0, 10), [4.0, 1.5], 0.03),
    ("Lente Térmica (Shen)", m_thermal_lens, grid(0, 0.05), [1.0, 0.15, 0.01], 0.002),
    ("Lente Térmica + Offset", m_thermal_lens_offset, grid(0, 0.05), [0.8, 0.5, 0.01, 0.1],
     0.002),
]


def r2(y, yp):
    ss_tot = float(np.sum((y - np.mean(y))**2))
    if ss_tot <= 0:
        return 0.0
    return 1 - float(np.sum((y - yp)**2)) / ss_tot


def main():
    rng = np.random.default_rng(20261220)
    out = []
    for name, f, x, p_true, noise in CASES:
        y = f(x, *p_true) + noise * rng.standard_normal(len(x))
        p0 = p0_for(name, x, y)
        rec = {"name": name, "x": x.tolist(), "y": y.tolist(), "p_true": p_true, "p0": p0}
        try:
            popt, _ = curve_fit(f, x, y, p0=p0, maxfev=30000)
            rec["popt"] = popt.tolist()
            rec["r2"] = r2(y, f(x, *popt))
        except Exception as e:  # noqa: BLE001 - a failed reference fit is recorded as such
            rec["popt"] = None
            rec["error"] = str(e)
        out.append(rec)
        print(f"{name:28s} {rec.get('r2', 'FAILED')}  {rec['popt']}")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as fh:
        json.dump({"generator": "tools/refgen/model_fits.py", "cases": out}, fh,
                  ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
