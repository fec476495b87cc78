// The 3D scene of the adjusted network: one VRML layer file per kind of
// content (coordinate plates, points, point names, confidence ellipsoids and
// their axes, observations per type, fitted spheres and planes with their
// residuals, model files) and the table-of-contents world that loads and
// switches them.
//
// Owns the colour ramp `Color`. Invariant: the layer list is filled and
// emptied within one call of `PlotVRML`; the table of contents lists the
// layers in the order they were created.
#pragma once

#include <cstdio>

constexpr int kColorRamp = 30;
// magenta-red, magenta, blue, cyan, green, yellow, red in steps of 51.
extern const int Color[kColorRamp][3];

// Writes the scene: tocname the table-of-contents world, skeleton the file it
// is built from (opened before any layer, so that a missing one leaves no
// layers behind), symbolsize the size of points and labels, scale the
// enlargement of ellipsoids and residuals; accuracies: the run has adjusted
// values whose confidence ellipsoids are drawn. The layer files are named
// after the world ("scene.wrl" writes "scene_kachsen.wrl", ...); they and
// the residual files named after a set are plain names in the working
// directory, each one the run has not given to another file.
void PlotVRML(const char* tocname, const char* skeleton, double symbolsize, double scale, bool accuracies);

// Names the files the scene of the world `tocname` will write (its layers,
// and with `residuals` the residual files of spheres and planes) as outputs
// of the run, before any output is written: a model file or another output
// of that name ends the run with message 28. The scene then writes each
// under the name it was given here. Called again by PlotVRML for the same
// world it changes nothing.
void PlanScene(const char* tocname, bool accuracies, bool residuals);

// How the messages that refuse an output name a layer file.
inline constexpr const char* kLayerWhat = "eine Ebene der 3D-Grafik";

// How the message that refuses an output over the skeleton names it.
inline constexpr const char* kSkeletonRead = "ist das Skelett der 3D-Grafik";

// Copies the skeleton into the open stream, replacing every placeholder token
// (a piece of a line between tabs or line ends) by the VRML it stands for.
void PlotVRMLtoc(FILE* out, const char* skeleton);
// The same from the skeleton's open stream; `path` names it when a read
// fails.
void PlotVRMLtoc(FILE* out, FILE* skeleton, const char* path);
