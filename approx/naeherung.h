// Approximate values for the unknowns that the input leaves without usable
// values (`-n`), and the network simulation (`-s`).
//
// Owns nothing beyond one call: the observation graph lives for one call of
// `Naeherung`; the written records are the lasting result. Invariant: a value
// whose unknown index is -1 is never written, and the count of open unknowns
// is lowered by exactly the number of values written.
#pragma once

// Computes what the observations allow, logs every value as old minus new and
// returns the count of unknowns left open. `listing` first writes the listing;
// `simulation` runs the simulation and writes the input form instead.
int Naeherung(bool listing, bool polyMode, bool simulation, int sortMode, bool noPoly);

// Before an adjustment from the values of the last call: ends the run with
// the message that names the points it left open at 0 0 (39), from which
// the adjustment could only fail; returns when there are none. Points left
// open with values of the input, and set-ups left unoriented, were named by
// the warnings of the call and start the adjustment from what they have.
void NaeherungAbbruch();

// The listing those two flags write: with true the listing without
// accuracies, with false the re-readable input form. The listing lies above
// the approximation, so the program sets this; while it is none, nothing is
// written.
extern void (*gNaeherungListing)(bool listing);

// Replaces directions, horizontal and slope distances and zenith angles by the
// values the coordinates give plus normal noise with the classes' accuracies.
void ErzeugeBeob();
