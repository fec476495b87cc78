"""The least-squares solution of a linearised network, computed with numpy
apart from the program: least squares subject to the conditions
A2 x + w2 = 0, and of all such solutions the one of least norm over the
datum coordinates (none for a fixed network).

Arguments: pairs of an input and an output file (numpy starts once for
all). Input, whitespace separated: u n c, then the n x u design matrix row
by row, the n weights (diagonal), the n reduced observations, the c x u
conditions row by row, the c misclosures, and u flags (1: the unknown is a
datum coordinate). Output: the degrees of freedom, v'Pv, the rank of the
design with the conditions, the u corrections, the n residuals and the
u x u cofactors of the corrections, row by row.
"""
import sys

import numpy as np


def null_space(m, rows):
    """An orthonormal basis of the null space of m (columns)."""
    if m.shape[0] == 0:
        return np.eye(rows)
    _, s, vt = np.linalg.svd(m)
    rank = int(np.sum(s > s.max() * max(m.shape) * 1e-12)) if s.size else 0
    return vt[rank:].T


def solve(inname, outname):
    vals = np.array(open(inname).read().split(), dtype=float)
    u, n, c = (int(t) for t in vals[:3])
    at = 3
    A = vals[at:at + n * u].reshape(n, u)
    at += n * u
    p = vals[at:at + n]
    at += n
    l = vals[at:at + n]
    at += n
    A2 = vals[at:at + c * u].reshape(c, u)
    at += c * u
    w2 = vals[at:at + c]
    at += c
    S = np.diag(vals[at:at + u])

    W = np.sqrt(p)[:, None]
    # the solutions of the conditions: xp + Z y
    Z = null_space(A2, u)
    xp = -np.linalg.pinv(A2) @ w2 if c > 0 else np.zeros(u)
    # least squares over y: M y = r, minimisers y0 + Nm s
    M = W * (A @ Z)
    Mp = np.linalg.pinv(M, rcond=1e-12)
    r = W[:, 0] * (l - A @ xp)
    y0 = Mp @ r
    Nm = null_space(M, M.shape[1])
    # of those, the least norm over the datum coordinates
    x0 = xp + Z @ y0
    if Nm.shape[1] > 0:
        D = S @ Z @ Nm
        Dp = np.linalg.pinv(D, rcond=1e-12)
        R = np.eye(u) - Z @ Nm @ Dp @ S
    else:
        R = np.eye(u)
    x = R @ x0
    v = A @ x - l
    F = R @ Z @ Mp  # x = F W l + a constant
    Q = F @ F.T
    # the defect that neither the observations nor the conditions fix
    rank = np.linalg.matrix_rank(np.vstack([W * A, A2]))
    dof = n - np.linalg.matrix_rank(M)
    with open(outname, "w") as out:
        out.write("%d %.17g %d\n" % (dof, float(v @ (p * v)), rank))
        out.write(" ".join("%.17g" % t for t in x) + "\n")
        out.write(" ".join("%.17g" % t for t in v) + "\n")
        out.write(" ".join("%.17g" % t for t in Q.ravel()) + "\n")


for k in range(1, len(sys.argv) - 1, 2):
    solve(sys.argv[k], sys.argv[k + 1])
