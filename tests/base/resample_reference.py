"""Reference scaler for the resampling tests, written with numpy in double precision.

Usage: resample_reference.py IN.raw SRC_W SRC_H KERNEL DST_W DST_H OUT.raw
The raw files hold tightly packed 3-byte pixels, rows top-down.
"""
import sys

import numpy as np


def box(x):
    return np.where((x > -0.5) & (x <= 0.5), 1.0, 0.0)


def triangle(x):
    x = np.abs(x)
    return np.where(x < 1, 1 - x, 0.0)


def hermite(x):
    x = np.abs(x)
    return np.where(x < 1, (2 * x - 3) * x * x + 1, 0.0)


def bell(x):
    x = np.abs(x)
    return np.where(x < 0.5, 0.75 - x * x, np.where(x < 1.5, 0.5 * (x - 1.5) ** 2, 0.0))


def spline(x):
    x = np.abs(x)
    return np.where(x < 1, 0.5 * x**3 - x * x + 2 / 3, np.where(x < 2, (2 - x) ** 3 / 6, 0.0))


def lanczos3(x):
    return np.where(np.abs(x) < 3, np.sinc(x) * np.sinc(x / 3), 0.0)


def mitchell(x):
    x = np.abs(x)
    near = (7 * x**3 - 12 * x * x + 16 / 3) / 6
    far = (-7 / 3 * x**3 + 12 * x * x - 20 * x + 32 / 3) / 6
    return np.where(x < 1, near, np.where(x < 2, far, 0.0))


KERNELS = {
    "box": (box, 0.5), "triangle": (triangle, 1.0), "hermite": (hermite, 1.0),
    "bell": (bell, 1.5), "spline": (spline, 2.0), "lanczos3": (lanczos3, 3.0),
    "mitchell": (mitchell, 2.0),
}


def weight_matrix(src, dst, kernel, support):
    """Row i holds the normalised weights of every source pixel for destination pixel i."""
    scale = dst / src if src == 1 or dst == 1 else (dst - 1) / (src - 1)
    fscale = 1 / scale if scale < 1 else 1.0
    reach = support * fscale
    matrix = np.zeros((dst, src))
    for i in range(dst):
        centre = i / scale
        j = np.arange(int(np.floor(centre - reach)), int(np.ceil(centre + reach)) + 1)
        w = kernel((centre - j) / fscale) / fscale
        j = np.where(j < 0, -j, j)
        j = np.where(j >= src, 2 * src - j - 1, j)
        np.add.at(matrix[i], np.clip(j, 0, src - 1), w)
        matrix[i] /= w.sum()
    return matrix


def to_bytes(values):
    return np.clip(np.rint(values), 0, 255).astype(np.uint8)


def main():
    src_path, src_w, src_h, name, dst_w, dst_h, out_path = sys.argv[1:8]
    src_w, src_h, dst_w, dst_h = map(int, (src_w, src_h, dst_w, dst_h))
    kernel, support = KERNELS[name]
    pixels = np.fromfile(src_path, dtype=np.uint8).reshape(src_h, src_w, 3).astype(float)
    columns = weight_matrix(src_w, dst_w, kernel, support)
    rows = weight_matrix(src_h, dst_h, kernel, support)
    work = to_bytes(np.einsum("ij,yjc->yic", columns, pixels)).astype(float)
    to_bytes(np.einsum("ij,jxc->ixc", rows, work)).tofile(out_path)


if __name__ == "__main__":
    main()
