# Noisy sum of eight overlapping Lorentzian peaks (fixed seed) for the bounded-fit test.
# Run: /usr/bin/python3 tools/refgen/eight_lorentzians.py  (from the repository root)
import numpy as np
rng = np.random.default_rng(7)
x = np.linspace(100, 1800, 400)
P = [(900,400,15),(300,430,25),(1200,800,10),(500,1000,40),(700,1050,20),(200,1300,60),(1000,1580,12),(400,1620,30)]
y = sum(A*g*g/((x-c)**2+g*g) for A,c,g in P) + 50 + rng.normal(0, 10, x.size)
np.savetxt('tests/data/fits/eight_lorentzians.txt', y, fmt='%.17g')
