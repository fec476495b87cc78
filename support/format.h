// printf's conversions as the program writes them into its texts: the same
// characters as vsnprintf, without its cost. A listing writes millions of
// numbers, and the C library takes its slow path for every call in this
// process (the quad-precision library that the Fortran runtime of LAPACK
// loads registers printf handlers, and glibc then parses each format twice
// and formats through its multi-precision code).
//
// Fixed-point numbers ("%f"), whole numbers ("%d", "%ld", "%lld" without
// precision or flags but '-'), texts and characters are written here: the
// digits of a number are its exact binary value rounded to the nearest
// decimal with ties to even, as printf rounds, in integer arithmetic or,
// beyond its range, by std::to_chars. Every other conversion, and any number
// that is not finite, goes to snprintf on its own.
#pragma once

#include <cstdarg>
#include <string>

// Appends what vsnprintf writes for the format and its arguments. With
// `signlessZero`, a floating-point number whose text shows no digit but zeros
// before its exponent is written as +0.0 would be written in its place: the
// sign of a value that rounds to nothing never shows.
void AppendFormatV(std::string* text, bool signlessZero, const char* format, va_list ap)
    __attribute__((format(printf, 3, 0)));
void AppendFormat(std::string* text, bool signlessZero, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
