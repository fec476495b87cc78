// The camera distortion files of the -p step: per camera and image point
// measured on a photo, the radial distance of the computed image point from
// the principal point with the radial distortion there and the observed
// radial deviation ("%s.radial"), and the observed image coordinates with
// their residuals ("%s.residuum").
//
// Owns no state; reads the cameras, photos, points and observations.
// Invariant: both files exist after a call, empty when nothing qualifies; a
// line needs both coordinates of a point observed on the photo, active and
// not a function of the unknowns.
#pragma once

// Writes "<base>.radial" and "<base>.residuum" in the working directory, base
// being the input's name without its folders ("stdin" for /dev/stdin).
void MakePlotDistortion(const char* name);
// Names the two files as outputs of the run before any output is written (a
// model file or another output of that name ends the run with message 28);
// MakePlotDistortion then writes them under those names.
void PlanPlotDistortion(const char* name);
