/*
 * Hands the command line unchanged to GelvoMain, whose result becomes the process's exit status.
 */
#include "model/driver.h"

int main(int argc, char** argv) { return GelvoMain(argc, argv); }
