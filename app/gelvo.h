// The program: the order of a run's steps, from the start-up through reading
// the network, the approximation or the simulation, the adjustment, the
// listing, the model files, the plot, the scene and the XML export to the
// shutdown.
//
// Owns the banner, the run's stopwatch and the order of the steps; every
// step belongs to the subsystem below that computes or writes it, and the
// options (model/options.h) choose which steps run. One call is one run.
#pragma once

// The whole program: start-up, the run and shutdown; returns the exit code.
int GelvoMain(int argc, char** argv);
