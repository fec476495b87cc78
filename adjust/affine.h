// The 12-parameter affine transformation u = D M (x - T) of a 3D point into a
// transformed system, with its own rotation angle for each pair of axes and
// its own scale per axis (D = diag(1/m_x, 1/m_y, 1/m_z)), and the dispatch of
// the X', Y', Z' rows to the affine or the 7-parameter model by the kind of
// each observation's own transformation.
//
// Owns the Jacobian cache of `AffinDiffDriver`. Values in the order of
// `TransParaNamen`: X0 Y0 Z0, alpha_y alpha_z beta_x beta_z gamma_x gamma_y
// (radians), m_x m_y m_z. With alpha_y = alpha_z, beta_x = beta_z,
// gamma_x = gamma_y and equal scales, M = Rx Ry Rz and u = M (x - T) / m.
#pragma once

#include "model/records.h"

void AffinTrans(const double* x, const double* p, double* u);
// Model function: in = (x, the twelve values).
void trans_affin(const double* in, double* out);
// Jacobian of u by (x, the twelve values), input-major: df[3 j + k].
void AffinDiffDriver(const double* x, const double* p, double* df);

void get_diff_aff(int row, mwert obs, double* l, double* s, int k);
void Get_A_XAff(int row, mwert obs, double* l, double* s);
void Get_A_YAff(int row, mwert obs, double* l, double* s);
void Get_A_ZAff(int row, mwert obs, double* l, double* s);
// The equation of the X', Y' and Z' rows.
void Get_A_Dummy(int row, mwert obs, double* l, double* s);
