// The program driver: start-up, the order of the run and shutdown.
#pragma once

#include "model/options.h"

// The whole program: start-up, the run and shutdown; returns the exit code.
int GelvoMain(int argc, char** argv);
