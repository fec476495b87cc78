// The 2D network plot: plane points with their symbols and names, the
// connections along which observations were made (each observation type with
// its own signature), error ellipses, the viewing directions of photos and the
// fitted circles with their radial residuals, into the file `PlotName`; and
// one residual text file per fitted circle.
//
// Owns nothing beyond one call of MakePlot. Invariant: nothing outside the
// plotted points widens the picture except the reserved room of photo
// directions and the ellipse axes, and no primitive receives a value that is
// not finite.
#pragma once

#include "model/records.h"
#include "model/typtab.h"

// Names the residual files of the fitted circles as outputs of the run,
// before any output is written (a model file or another output of that
// name ends the run with message 28); the plot writes each under that name.
void PlanPlot();

// Error ellipse of a point from the variances of northing and easting and
// their covariance: semi-axes A >= B and the bearing theta (radians, from
// north towards east) of the major axis.
void FehlerEllipse(double qnn, double qee, double qne, double* A, double* B, double* theta);

// The unit label of the legend for a power of ten 10^e.
const char* PlotEinheit(int e, char* buffer, int size);

// One connection between two point records; flags[0] the types observed from
// a to b, flags[1] those from b to a (rows of Typ).
void PlotVerbindung(const punkt& a, const punkt& b, const short flags[2][kTypAnz]);
// One pattern along half of the segment from (x, y) by (dx, dy), with the
// symbol unit (ux, uy); its '-' stretches become 'S' in marks.
void Zeichne(double x, double y, double dx, double dy, double ux, double uy, const char* pattern, char* marks,
             bool reverse);

// The whole plot; title = the input file name.
void MakePlot(const char* title);
