// Loads a small network from input text into the global model and releases
// it again, so that tests call the engine on real records.
#pragma once

#include <string>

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
