// Model files: a user's template copied line by line into an output file,
// with placeholders "$(P(name).re)" replaced by the network's current values
// (coordinates, heights, 3D coordinates, the normal of a fitted plane, point
// names and codes) and ".Format(field)=%w.plf" directives choosing the number
// format of a field for the rest of the model file.
//
// Owns the field words `ModellElementTypes`. Invariant: the formats live for
// one model file (each starts from the defaults), a name is only looked up,
// never added to a name space, and a formatted value has whatever room it
// needs.
#pragma once

#include <cstdio>

extern const char* const ModellElementTypes[];

// Copies the template of model i of `gModelle` into `out` with the
// placeholders replaced; the template is opened (message 28 when it cannot
// be) and closed here.
void CreateModell(int i, FILE* out);

// Writes model i into its output file. The template is opened first, so a
// missing template leaves an older output as it was; an output that is a
// file the run reads (the template itself, another model's template, the
// input; by device and inode, so also through another path or a link) stops
// with message 28 before either file is touched. Messages name the model's
// .Modell line.
void WriteModellFile(int i);
