import numpy as np
t, x = np.loadtxt('worked.txt', dtype=np.float32).T.astype(float)  # read as floats
P, W = 10.0, 10.0 * 1.0                                   # filtper; width filtper * wfac
for k in range(len(t) - 2):
    j = np.searchsorted(t, t[k] + W)                      # closing point: first at or beyond W
    if j >= len(t) - 1: break                             # no window closes at the last point
    tw, v = t[k:j + 1], x[k:j + 1] - x[k:j + 1].mean()    # the window, its mean removed
    m = len(tw); pos = (tw - tw[0]) * m / (tw[-1] - tw[0])              # positions 0 .. m
    w = 0.5 - 0.5 * np.cos(2 * np.pi * pos / (m - 1)); y = v * w * m / w.sum()  # iwin = 2
    B = np.c_[np.ones(m), np.cos(2 * np.pi * tw / P), np.sin(2 * np.pi * tw / P)]
    c0, a, b = np.linalg.lstsq(B, y - y.mean(), rcond=None)[0]; R = np.hypot(a, b)
    print('%g %.6g %.6g' % ((tw[0] + tw[-1]) / 2, abs(c0) + R, np.degrees(np.arctan2(a, b))))
