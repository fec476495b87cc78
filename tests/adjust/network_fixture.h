// Loads a small network from input text into the global model and releases
// it again, so that tests call the engine on real records.
#pragma once

#include <string>
#include <vector>

#include "model/records.h"

// Writes `text` to a file in the working directory, reads it with the input
// reader and names the global matrices.
void LoadNetwork(const std::string& name, const std::string& text);
// Closes the stores and frees the settings and matrices of LoadNetwork.
void UnloadNetwork();

// Adds h to the value whose unknown index is k (in whichever record holds it);
// false when no record has that unknown.
bool ShiftUnknown(int k, double h);
// A step for a numerical derivative by unknown k, suited to its kind.
double StepFor(int k);

// One observation's column of the design matrix with its l and s.
struct Column {
    std::vector<double> row;
    double l = 0.0, s = 0.0;
};
// The observation with record number `record`.
mwert Observation(int record);
// Calls the observation's equation on a fresh one-column design matrix.
Column Evaluate(const mwert& obs);
// The type keyword of the observation's class.
std::string TypeKey(const mwert& obs);
// Expects a finite l, a positive s, and every entry of the row within
// rel (1 + |d|) + allow of d = -dl/dx by a central difference with StepFor;
// expects at least one non-zero entry.
void ExpectRowIsMinusDerivative(const mwert& obs, double rel, double allow);
