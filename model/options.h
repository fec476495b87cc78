// The options of a run and the run header: the option table and every
// setting it and the other letters fill, the environment, the usage text,
// the argument text `Arguments`, the run header `Header` and `HeadInfo`, the
// input file name and the iteration settings `Iterationen`.
//
// Invariant: the settings are written only while the options are read,
// before the input; afterwards only the input's "GWDS" line and the run
// itself (-8 sets isL1Norm, -s clears isNaeherung, a robust listing clears
// isDataSnoop) change them. The quiet flag `isQuit` and the debug flag
// `isDebug`, which the option table sets too, belong to the messages, so
// that the layers below the model read them without the options.
#pragma once

#include <string>

// The program's word, version and maker's notice: the banner and the XML
// export, the plot's title block and the scene's header name the program
// with them.
inline constexpr const char* kProgram = " Gelvo ";
inline constexpr const char* kVersion = "1.8.39 (16.08.2005)";
inline constexpr const char* kNotice = "(c) gelvo developers";

// Flags of the option table.
extern bool isOutName, isAusgleichung, isFrei, isL1Norm, isDataSnoop, isNaeherung,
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
constexpr int kIterDefault = 10;       // the maximum of every record unless -i sets it
extern bool IterationenVorgegeben[4];  // the maximum of the record came from -i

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

// The input file name from the first command-line word ("TMP.NVK" when that
// word is an option).
void TakeInputName(char** argv);
// Whether the options ask for the 3D scene, before they are read: the
// scene reads the skeleton, and the error file opens before the options.
bool SceneWanted(int argc, char** argv);
