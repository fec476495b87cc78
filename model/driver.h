// The program driver: start-up, options, the order of the run and shutdown.
//
// Owns the option table and every option setting, the banner, the argument
// text `Arguments`, the run header `Header` and `HeadInfo`, and the iteration
// settings `Iterationen`. The settings are written only while the options are
// read, before the input; afterwards only the input's "GWDS" line and the run
// itself (-8 sets isL1Norm, -s clears isNaeherung, a robust listing clears
// isDataSnoop) change them.
#pragma once

#include <string>

// The program's word, version and maker's notice: the banner and the XML
// export, the plot's title block and the scene's header name the program
// with them.
inline constexpr const char* kProgram = " Gelvo ";
inline constexpr const char* kVersion = "1.8.39 (16.08.2005)";
inline constexpr const char* kNotice = "(c) gelvo developers";

// Flags of the option table.
extern bool isOutName, isAusgleichung, isFrei, isL1Norm, isDataSnoop, isNaeherung, isDebug,
    isSchlussprobe, isPlot, isSimulation, isReduktion, isVarianzkomp, isLINorm, isPlot3D,
    gIsResiduum;
// Further settings of the options.
extern bool isIteration, isTeilspur, isGesamtspur, isNoDatumRotation, isNoDatumMasstab, isPolyMode,
    isNoPoly, isXMLgelvo, isKorrelation, gXMLAttributeOriented, gIsTriangulation,
    gVRMLBackgroundBlack, gVRMLBackgroundWhite, gIsMinMaxEbenen;

// Name buffers hold any path the system can open (PATH_MAX), so a long file
// name is never cut into the name of another file.
constexpr int kNameSize = 4096;
extern char OutName[kNameSize];
extern char PlotName[kNameSize];
extern char PlotName3D[kNameSize];
extern char XMLgelvoFileName[kNameSize];
extern char* gXSLFileName;
extern const char* gSkeletonFileName;

extern double L1Test;
extern double GWDS;
extern double FTest_alpha;
extern double TTest_alpha;
extern int MaxAvlAnz;
extern double SymSize;
extern double gSymSize3DPlot;
extern double gResiduumSize3DPlot;
extern int sortmode;

// One record per run kind: preliminary L2, final L2, L1 solver, L-infinity solver.
struct Iteration {
    int maxIter;
    double threshold;
    int done;
    double lastNorm;
};
constexpr int kIterVorL2 = 0, kIterEndL2 = 1, kIterL1 = 2, kIterLI = 3;
extern Iteration Iterationen[4];

constexpr int kTextSize = 1024;
extern char Arguments[kTextSize];
extern char Header[kTextSize];

struct headinfo {
    int nr;
    char InputName[kNameSize];
};
extern headinfo HeadInfo;

extern char InputFileName[kNameSize];

void GetEnviron();
void LeseOpt(int argc, char** argv);
void _leseopt(char letter, const char* value);
[[noreturn]] void Usage(const char* name);

// The whole program: start-up, the run and shutdown; returns the exit code.
int GelvoMain(int argc, char** argv);
