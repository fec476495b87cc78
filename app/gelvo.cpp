// The order of a run's steps: start-up, the run and shutdown.
#include "app/gelvo.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "MAT/inverse.h"
#include "MAT/matfile.h"
#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "adjust/robust.h"
#include "approx/naeherung.h"
#include "approx/paramlists.h"
#include "model/access.h"
#include "model/network.h"
#include "model/options.h"
#include "model/reader.h"
#include "plot/distortion.h"
#include "plot/netzplot.h"
#include "plot/scene.h"
#include "report/listing.h"
#include "report/modell.h"
#include "report/xmlexport.h"
#include "support/alloc.h"
#include "support/getopt.h"
#include "support/messages.h"
#include "support/patterns.h"
#include "support/runlock.h"
#include "support/util.h"

namespace {

// The tool chains the program was ever built with; each build names its own.
constexpr const char* kBuildTags[9] = {"BC31", "BC45", "GCC", "DJGPP", "EMX", "WAT", "MSC6", "VC5", "VC6"};
constexpr int kLinuxTag = 2;

char Banner[256] = "";
double RunWatch = 0.0;

// The table files, the error file and the other files of fixed names in the
// working directory belong to one run at a time.
constexpr const char* kLockFile = "gelvo.lock";

// The reader reads its input twice (the pre-scan counts the lines first),
// and so does the start-up, for the model templates: a pipe, a FIFO or a
// directory cannot be read so. A path that is not there is the reader's to
// report.
bool InputIsRegular()
{
    struct stat st;
    return stat(InputFileName, &st) != 0 || S_ISREG(st.st_mode);
}

// Every file the run will read is named before the first output opens, so
// that no output, the error file and the log included, truncates one.
void NameReadFiles(int argc, char** argv)
{
    TakeInputName(argv);
    ReadsFile(InputFileName, "ist die Eingabedatei");
    if (InputIsRegular())
        ReadsModellTemplates(InputFileName);
    if (SceneWanted(argc, argv))
        ReadsFile(gSkeletonFileName, kSkeletonRead);
}

// The MATLAB files that debug mode writes, by the names of their matrices:
// the adjustment's own, the temporaries of the solution and of the L1 run,
// the propagated cofactors of rotations and shapes, the cofactors read from
// the input. Which of them a run writes depends on its network and the
// steps it takes, so all of them are kept free of other outputs.
constexpr const char* kDebugMatrixFiles[] = {
    "qq.m", "qll.m", "p.m", "kl.m", "a.m", "B.m", "a2.m", "w2.m", "kn.m", "n.m", "qxx.m", "xdach.m",
    "BtBn.m", "v.m", "s0.m", "qlldach.m", "qff.m", "uq.m", "sq.m", "ph.m", "atpht.m", "bs.m", "quu.m",
    "qrr.m", "qlluu.m", "qllrr.m", "aut.m", "ar.m", "t_f.m", "t_qpp.m", "t_qff.m"};

// An output of a fixed name, refused now when it is a file the run reads.
void PlanFixedOutput(const char* path, const char* what)
{
    GuardOutput(path);
    WillWrite(path, what);
}

// The outputs the options name, with the error file and standard output:
// two of them that are one file would overwrite each other, so the run ends
// before it writes anything.
void KeepOutputsApart()
{
    WillWrite(GelvoErrName(), "die Fehlerdatei");
    WillWrite(kLockFile, "die Sperrdatei");
    const char* const kStandard = "die Standardausgabe";
    if (isOutName)
        WillWrite(OutName, "die Ergebnisdatei");
    else
        WillWriteStandardOutput(kStandard);
    if (LogFileName()[0] != '\0')
        WillWrite(LogFileName(), "die Protokolldatei");
    else
        WillWriteStandardOutput(kStandard);
    if (isXMLgelvo)
        WillWrite(XMLgelvoFileName, "die XML-Datei");
    if (isPlot)
        WillWrite(PlotName, "das 2D-Netzbild");
    if (isPlot3D) {
        WillWrite(PlotName3D, "die 3D-Grafik");
        WillWrite("qxx.txt", "die Datei der Konfidenzellipsoide");
    }
    if (isDebug) {
        for (const char* name : kDebugMatrixFiles)
            PlanFixedOutput(name, kMatrixFileWhat);
        PlanFixedOutput("xerg.m", kResultsFileWhat);
    }
    if (isSchlussprobe)
        PlanFixedOutput("kl.m", kMatrixFileWhat);
    if (isL1Norm)
        PlanFixedOutput(kL1TmpFile, kTempFileWhat);
    CheckOutputsApart();
}

void Startup(int argc, char** argv)
{
    Znum = -1;
    GetEnviron();
    gXSLFileName = dynstring("xmlgelvo.xsl");
    // The patterns come first: the .Modell lines of the input are read with
    // them before the error file opens.
    InitPatternSupport();
    if (argc > 1)
        NameReadFiles(argc, argv);
    // A second run in the working directory, or one elsewhere that names
    // the same error file, would share the table files or the error file
    // with the first and corrupt them: it is refused before it opens
    // anything, on standard error only, so that the first run's error file
    // stays whole.
    LockWorkingDirectory(kLockFile);
    InterruptEndsRun();
    OpenErrorFile();
    TimeStart(&RunWatch);
    InitMachEps();
    HeadInfo.nr = 0;
    std::snprintf(Banner, sizeof Banner, " %s%18s%10s%26s ", kProgram, kVersion,
                  kBuildTags[kLinuxTag], kNotice);
    if (argc > 1) {
        init_getopt(1, 0, '-');
        LeseOpt(argc, argv);
        InterruptEchoes(!isQuit);
        KeepOutputsApart();
    }
    std::string header = std::string(";") + Banner + " " + Arguments;
    std::snprintf(Header, kTextSize, "%s", header.c_str());
    Warning(73, Banner);
    Warning(73, Arguments);
    CallocInit(1);
    if (argc <= 1)
        Usage("Gelvo");
}

// The counts of the network, each line only when its count is not 0.
void Summary()
{
    if (PunktListe.count)
        Meldung("\n%4d Punkte (Gauss-Krueger) (%4d Koord.werte unbekannt)", PunktListe.count, anz_upkt);
    if (PunktXYZListe.count)
        Meldung("\n%4d Punkte (X,Y,Z)         (%4d Koord.werte unbekannt)", PunktXYZListe.count, anz_upktxyz);
    if (HoehenListe.count)
        Meldung("\n%4d Hoehenpunkte           (%4d Hoehen unbekannt)", HoehenListe.count, anz_uhoehe);
    if (StdPkte.count)
        Meldung("\n%4d Standpunkte            (%4d Orientierungsunbekannte)", StdPkte.count, anz_uori);
    if (Parameter.count)
        Meldung("\n%4d Parameter              (%4d unbekannt)", Parameter.count, anz_upara);
    if (Transformation.count)
        Meldung("\n%4d Transformationen       (%4d Trans.parameter unbekannt)", Transformation.count,
                anz_utrans);
    if (Cameras.count)
        Meldung("\n%4d Cameras                ", Cameras.count);
    if (Photos.count)
        Meldung("\n%4d Photos                 ", Photos.count);
    if (Systeme.count)
        Meldung("\n%4d Systeme                ", Systeme.count);
    if (anz_mw)
        Meldung("\n%4d Messwerte ", anz_mw);
    ErgebnisMesswertTypen(nullptr, false);
    if (anzbed)
        Meldung("%4d Bedingungen ", anzbed);
    Meldung("\n%4d Unbekannte\n", anz_ubk);
    if (anz_funkt)
        Meldung("\n%4d Funktionen ", anz_funkt);
}

void NameMatrices()
{
    struct Named {
        matrix* m;
        const char* name;
    };
    const Named list[] = {{&A, "a.mat"},       {&kl, "kl.mat"},   {&A2, "a2.mat"},  {&w2, "w2.mat"},
                          {&v, "v.mat"},       {&xdach, "xdach.mat"}, {&Qll, "qll.mat"}, {&_P, "p.mat"},
                          {&QLL, "qlldach.mat"}, {&Qxx, "qxx.mat"}, {&B, "B.mat"},    {&Qff, "qff.mat"}};
    for (const Named& n : list)
        MatDef(n.m, n.name);
}

void FreeMatrices()
{
    if (isKofaktor)
        MatExit(&QQll);
    matrix* const list[] = {&Qff, &B, &Qxx, &QLL, &_P, &Qll, &xdach, &v, &w2, &A2, &kl, &A};
    for (matrix* m : list)
        MatExit(m);
    gNormalDiagonale.clear();
}

// What the approximation writes when its flags ask for it.
void NaeherungListing(bool listing) { Ergebnis(listing, false, false, &HeadInfo, false); }

bool loaded = false;

// The files named after the network's points, sets, systems and types are
// outputs like those the options name: one that is a model file or another
// output ends the run with message 28 before anything is written.
void PlanOutputsOfTheNetwork()
{
    if (isPlot) {
        PlanPlot();
        PlanPlotDistortion(InputFileName);
    }
    if (isPlot3D)
        PlanScene(PlotName3D, isAusgleichung || isL1Norm || isLINorm || isDataSnoop, isPlot && anzKreisListe > 0);
}

void Run()
{
    std::snprintf(HeadInfo.InputName, kNameSize, "%s", InputFileName);
    if (!InputIsRegular())
        ExitError(28, InputFileName, "ist keine regulaere Datei: die Eingabe wird zweimal gelesen");
    Loader(InputFileName);
    loaded = true;
    PlanOutputsOfTheNetwork();
    Summary();
    NameMatrices();
    gIterationsListing = ErgebnisIteration;
    gNaeherungListing = NaeherungListing;
    if (isSimulation) {
        ErzeugeBeob();
        isNaeherung = false;
    }
    if (isNaeherung) {
        Naeherung(false, isPolyMode, false, sortmode, isNoPoly);
        // An adjustment from points the approximation left at 0 0 ends in
        // a singular matrix or a network far from the truth: say why first.
        if (isAusgleichung || isL1Norm || isLINorm || isDataSnoop)
            NaeherungAbbruch();
        if (isFrei) {
            ForAllDo(&PunktListe, UpdateStartwertPunkt);
            ForAllDo(&HoehenListe, UpdateStartwertHoehe);
            ForAllDo(&PunktXYZListe, UpdateStartwertPktXYZ);
        }
    }
    // The robust steps are chosen once: the L-infinity run marks the run as
    // an L1 run, and a pass repeated for the variance components must not
    // take that mark for the option -l.
    const bool robustL1 = isL1Norm, robustLI = isLINorm, robustSnoop = isDataSnoop;
    int rounds = 0;
    for (;;) {
        if (robustL1 || robustLI || robustSnoop) {
            if (isIteration)
                MakeL2Norm(kIterVorL2);
            if (robustL1)
                MakeL1Norm();
            if (robustLI) {
                MakeLINorm();
                isL1Norm = true;
            }
            if (robustSnoop)
                DataSnooping();
        }
        if (!isAusgleichung)
            break;
        AusgleichungL2();
        if (!isVarianzkomp || Varianz(nullptr, false, false) || VarianzAbbruch(++rounds))
            break;
    }
    bool adjusted = false;
    if (isAusgleichung) {
        if (anz_funkt > 0)
            MakeFMatrix(true);
        adjusted = true;
        Ergebnis(true, true, true, &HeadInfo, false);
        if (isSchlussprobe)
            MakeAMatrix(true, false);
    } else if (isL1Norm || isDataSnoop) {
        isDataSnoop = false;
        if (anz_funkt > 0)
            MakeFMatrix(true);
        adjusted = true;
        Ergebnis(true, true, true, &HeadInfo, true);
    } else {
        // Without a solution the run writes its network as input, whatever
        // its sections: the approximate values or simulated observations are
        // what the next run reads. The a-priori accuracies of functions
        // follow as their listing, in a comment of that input.
        Ergebnis(false, false, false, &HeadInfo, false);
        if (anz_funkt > 0) {
            MakeFMatrix(false);
            ErgebnisAnhang(&HeadInfo);
        }
    }
    for (int i = 0; i < ganz_Modelle; ++i)
        WriteModellFile(i);
    if (isPlot) {
        MakePlot(InputFileName);
        MakePlotDistortion(InputFileName);
    }
    if (isPlot3D) {
        Meldung("\n3DPlot on '%s'", PlotName3D);
        PlotVRML(PlotName3D, gSkeletonFileName, gSymSize3DPlot, gResiduumSize3DPlot, adjusted);
    }
    // The XML export comes last and reads what the listing wrote into the
    // records.
    if (isXMLgelvo)
        XMLExport(XMLgelvoFileName, isAusgleichung, robustSnoop, &HeadInfo, !isAusgleichung && isL1Norm);
}

void Shutdown()
{
    if (loaded) {
        DeLoader();
        FreeParameterListen();
        ExitParameter(KeyWordsList);
    }
    ExitPatternSupport();
    if (loaded)
        FreeMatrices();
    freedynstring(&gXSLFileName);
    double seconds = TimeStop(&RunWatch) / 1e6;
    // The listing, the log or the XML export may have gone to standard
    // output; a run whose output was lost anywhere has not succeeded, and
    // its closing line must not say ok.
    CheckStandardOutput();
    CloseLogFile();
    CheckErrorFile();
    Warning(30, "", seconds, S_GetInverseTime());
    CloseErrorFile();
}

}  // namespace

int GelvoMain(int argc, char** argv)
{
    Startup(argc, argv);
    Run();
    Shutdown();
    return 0;
}
