// The TOP50 overlay writer: numbered symbol sections (lines, texts, circles)
// at geographic WGS84 positions in decimal degrees, then the overlay and the
// map-position section centred on the mean of all converted positions.
//
// File format (one item a line, n counting all sections from 1):
//   line:   [Symbol n] Typ=3 Group=1 Col= Zoom= Size= Art= Punkte=2
//           XKoord0= YKoord0= XKoord1= YKoord1=
//   text:   [Symbol n] Typ=2 Group=1 Col= Area=2 Zoom= Size= Font= Dir=100
//           XKoord= YKoord= Text=
//   circle: [Symbol n] Typ=6 Group=1 Width= Height= Dir=100 Art=1 Col= Zoom=
//           Size= Area=1 XKoord= YKoord=
//   end:    [Overlay] Symbols= [MapLage] MapName= DimmFc=100 ZoomFc=100
//           CenterLat= CenterLong= RefOn=0
// XKoord is the longitude, YKoord the latitude, both "%.8lf".
//
// Owns `gTOP50` and the registry indices of the conversion. Invariant: every
// position a section writes or TransTOP50 converts is counted once in the
// centre sums, and a section with a position that does not convert to finite
// degrees is not written; the registry is set up by StartTOP50 and released
// by StopTOP50.
#pragma once

#include <cstdio>

struct top50state {
    int symbols;
    int lineColor;
    int zoom;
    int lineArt;
    int lineSize;
    int textColor;
    int textSize;
    int font;
    int converted;
    double latSum;
    double lonSum;
};
extern top50state gTOP50;

void StartTOP50(const char* ellipsoidName, const char* zoneName);
// World position (easting, northing in metres, strip in the millions) to
// WGS84 longitude and latitude in decimal degrees; counted for the centre.
void TransTOP50(double x, double y, double* longitude, double* latitude);
void PlotLineTOP50(FILE* out, double x1, double y1, double x2, double y2);
void PlotTextTOP50(FILE* out, double x, double y, const char* text);
void PlotKreisTOP50(FILE* out, double x, double y, double r);
void SetColorTOP50(int index);
void SetTextSizeTOP50(int n);
void SetSizeTOP50(int n);
void StopTOP50(FILE* out);
