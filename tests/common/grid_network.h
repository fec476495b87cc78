// A grid network for the tests of the adjustment: side x side points 400 m
// apart, every point a station observing directions and distances to its
// eight neighbours; two corners fixed, the others new with approximate values
// off by up to 5 cm, the observations off the true values by a few tenths of
// a mgon and mm (a fixed pattern).
#pragma once

#include <string>

std::string GitterNetz(int side);
