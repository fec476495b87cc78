// The gelvo program: one run per call.
#include "app/gelvo.h"

int main(int argc, char** argv) { return GelvoMain(argc, argv); }
