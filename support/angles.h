// Angle constants shared by every subsystem: gon, degrees and radians.
// Each is the double nearest to its quotient.
#pragma once

constexpr double g200Rho = 63.66197723675813;      // 200/pi: radians to gon
constexpr double gRho200 = 0.015707963267948967;   // pi/200: gon to radians
constexpr double g180Rho = 57.29577951308232;      // 180/pi: radians to degrees
constexpr double gRho180 = 0.017453292519943295;   // pi/180: degrees to radians
