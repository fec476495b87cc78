// The input file reader: pre-scan, sections, settings, records of points,
// stations, parameters, transformations, cameras, photos, local systems,
// conditions and cofactors, and the observation lines and accuracy classes.
//
// Owns the settings of the input (`gProjekt`, `gBearbeiter`, `gQuelle`,
// `gErdradius`, `gKonfidenzBereichAzimut`, the current target height and
// carrier wavelength) and the reading context (section stack, current station,
// photo and local system). Invariant: a setting applies to the lines after it
// only, and the current station, photo and system stay in force until the next
// S, I or y line.
#pragma once

#include <cstdio>

extern char* gProjekt;
extern char* gBearbeiter;
extern char* gQuelle;
extern double gErdradius;
extern double gKonfidenzBereichAzimut;
extern double aktTafelhoehe;
extern double aktTraegerwellenlaenge;
// The input set `GWDS` with a "GWDS" line, over the value of the options:
// its input form must set it again.
extern bool isGWDSGelesen;

// Sections of the input file (index in `Sections`).
enum Section {
    kSecAusgleichung = 0, kSecFunktionen, kSecUnbekannte, kSecBeobachtungen, kSecBedingungen,
    kSecModell, kSecPlot, kSecDatum, kSecKommentar, kSecEnd
};
extern const char* const Sections[];
extern const char* const Keywords[];
extern const char* const SetParameters[];
extern const char* const ModellTypes[];

constexpr int kMaxSectionLevel = 122;

struct keywordslist {
    int type;  // 0 real, 1 string, 2 keyword, -1 end
    int key;   // index into SetParameters
    void* var;
    const char* const* keywords;
};
extern keywordslist KeyWordsList[];

// Far above every coordinate of the earth and of its satellites: Gauss-Krueger
// and UTM eastings with their strip numbers stay below 1e8 m, northings below
// 2e7 m, geocentric coordinates, orbits included, below 5e7 m. A value beyond
// it is a slip of the pen or of the unit; taken, it overflows the products of
// the adjustment and the scales of the pictures. The reader refuses such
// coordinates and observed lengths, and nothing computed beyond it is kept.
constexpr double kMaxKoordinate = 1e10;

// Reads the whole input file into the network model; every error is fatal.
void Loader(const char* filename);
// Takes the template of every .Modell line of the file for a file the run
// reads, before the file itself is read: the error file and the log open
// earlier and must not truncate one. A .Modell line inside a comment counts
// too; the reader will not read its template, but nothing is lost by
// keeping an output off it.
void ReadsModellTemplates(const char* filename);
// Counts lines and observation lines, sets the start section and rewinds;
// `path` names the file in the message of a read error.
int PreScan(FILE* f, const char* path, int* startSection);
void SetParameter(keywordslist* list, int key, char* value);
void ExitParameter(keywordslist* list);

// The row of Typ whose key equals `text` up to its first '(' and whose M-line
// flag equals `station`, -1 when none.
int findTyp(const char* text, bool station);
// findTyp with true, else false; an unknown type ends the run (56, then 8).
int isTyp(const char* text);
// A direction or angle read in a class of the second face ("H2"): turned by
// 200 gon, kept within 400.
double SecondFace(double gon);
