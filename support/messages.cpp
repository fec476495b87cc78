// Numbered messages and the error and log streams.
#include "support/messages.h"

#include "support/format.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/runlock.h"
#include "support/util.h"

// The texts are printf formats; the number is warning number, error number and
// exit code at once. Message 60 keeps its u-umlaut as the code page 850 byte,
// 29, 89, 93 and 120 theirs in Latin-1, as the program always wrote them.
const char* const ret_msg[kMsgCount] = {
    /*   0 */ "ok",
    /*   1 */ "Iterations-Abbruch nach %d Iterationen in %s-Ausgleichung (%le %c %le)",
    /*   2 */ "Inverse gescheitert",
    /*   3 */ "AVL-Tree fuer %s kann nicht erstellt werden",
    /*   4 */ "Key '%s' doppelt in AVL-Tree?",
    /*   5 */ "Fehler Nr.%d in L1Norm.",
    /*   6 */ "Freie Ausgleichung mit L1-Norm nicht implementiert",
    /*   7 */ "Option '%c' falsch",
    /*   8 */ "Messwerttyp %s ist unbekannt",
    /*   9 */ "Parameter %s unbekannt",
    /*  10 */ "Messwert erwartet",
    /*  11 */ "unbekannter Lagepunkt",
    /*  12 */ "unbekannter Hoehenpunkt",
    /*  13 */ "IDX-File %s kann nicht erstellt werden",
    /*  14 */ "DAT-File %s kann nicht erstellt werden",
    /*  15 */ "Key '%s' doppelt in AVL-Tree?",
    /*  16 */ "Doppelter Key '%s' in %s nicht erlaubt",
    /*  17 */ "Key=%d nicht in Database gefunden",
    /*  18 */ "%s No Memory",
    /*  19 */ "max. 64KB pro Zeiger",
    /*  20 */ "Punkt %s unbekannt",
    /*  21 */ "MAX_ETAB=%d erreicht",
    /*  22 */ "MAX_MTAB=%d erreicht",
    /*  23 */ "GEO_TransInit",
    /*  24 */ "GEO Error",
    /*  25 */ "too many SPARSE-Matrics",
    /*  26 */ "Fall nicht implementiert",
    /*  27 */ "Matrizen muessen vom gleichen Typ sein",
    /*  28 */ "'%s' %s",
    /* 29 */
        "Aufruf: %s <Eingabedatei> [Optionen]\n"
        "Optionen:      -a : Ausgleichung durchf\xfchren (L2-Norm)\n"
        "      -f['g'|'t'] : freie Ausgleichung\n"
        "                    'g': Gesamt- 't': Teilspurminimierung \n"
        " -l[<Schranke>] : Robuste Ausgleichung mittels L1-Norm-Sch\xe4tzung\n"
        " -d[<Schranke>] : Data-Snooping\n"
        " -V[Irrt.wahr.] : Varianzkomponentensch\xe4tzung (Irrt.wahr. in %%)\n"
        "    -n['y'|'Y'] : berechnet N\xe4herungswerte f\xfcr die Unbekannten\n"
        "                  'y' : bevorzugt \xfc" "ber Polygonz\xfcge \n"
        "                  'Y' : keine Polygonz\xfcge suchen\n"
        "    -p[<Datei>] : erzeugt 2D-Netzbild\n"
        "    -P<Format>  : legt Plotformat f\xfcr das 2D-Netzbild fest\n"
        "                  Format= 'hpgl'            : HP-GL (default)\n"
        "                          'svg'             : Scalable Vector Graphics\n"
        "                          'postscript','ps' : Postscript (EPSF)\n"
        "  -i[<n>][,<m>] : n bzw. m Iterationen in Vor- bzw. End-Ausgleichung vornehmen\n"
        "-I[<sp>][,<se>] : iterieren bis Abstand der letzten zwei L\xf6sungen < sp bzw. se\n"
        "    -o[<Datei>][,<LogDatei>] : Namen der Ausgabe- und Protokolldatei\n"
        "    -X[<XML-Datei>][,<XSL-Datei>][,Typ] : XML-Export\n"
        "                  <XML-Datei> : Name der XML-Datei\n"
        "                  <XSL-Datei> : Name des Stylesheets (XSL-Datei)\n"
        "                Typ = 'a'|'e' : Attribut- oder Element-orientierte XML-Datei\n"
        "\n"
        " -g : Gewichtsmatrix ist Einheitsmatrix (ungew. Ausgl.)\n"
        " -s : erzeugt aus gegebenen Koordinaten Messwerte (Netzsimulation)\n"
        " -S : Schlussprobe in 'kl.mat' schreiben\n"
        " -D : Debug-Modus/Ausgabe der Matrizen\n"
        " -b : bin\xe4re Speicherung der Matrizen\n"
        " -v : unterdr\xfc" "ckt alle Meldungen (erh\xf6ht Ausf\xfchrungsgeschwindigkeit)\n"
        " -Y<Groesse>[,<3D-Symbol>][,<3D-Residuum>] \n"
        "    : Symbolgr\xf6\xdf" "en fuer 2D-Plot (in %%) und 3D-Plot (absolut u. Faktor)\n"
        " -3[<Datei>]        : erzeugt 3D-Grafik (VRML)\n"
        " -t[x][,x]...       : Optionen f\xfcr 3D-Plot x= 't'|'b'|'w'|'m'\n"
        "                      't': triangulierte Ebenen\n"
        "                      'b': ohne (schwarzer) Hintergrund\n"
        "                      'w': weisser Hintergrund\n"
        "                      'm': MinMax-Ebenen\n"
        "\n"
        "<x> Parametername, [x] optionaler Parameter, 'x' Literal, x|y entweder x oder y",
    /*  30 */ "%s (%.3lf s) (%.3lf s Inversionen) ok",
    /*  31 */ "Option '%c' unbekannt",
    /*  32 */ "kein Ausgleichsproblem; mehr Unbekannte als Beobachtungen",
    /*  33 */ "keine Punktkoordinaten vorhanden",
    /*  34 */ "%4d %s=Koordinaten() ",
    /*  35 */ "%4d %s=Vorwaertsschnitt(%s, %s) ",
    /*  36 */ "%4d %s=Rueckwaerts(%s %s %s ) ",
    /*  37 */ "%4d %s=Bogenschnitt(%s, %s) ",
    /*  38 */ "(%.3lf sec) ok=%d ",
    /*  39 */ "Koordinaten von %s koennen nicht bestimmt werden",
    /*  40 */ "Standpunkt %s kann nicht orientiert werden",
    /*  41 */ "%4d Polygonzug(",
    /*  42 */ "%s ",
    /*  43 */ "%14s  ",
    /*  44 */ "\t\t-> dx=%6.3lf dy=%6.3lf",
    /*  45 */ "\t\t-> dz=%6.3lf",
    /*  46 */ "\t\t-> dRichtung=%8.6lf noise=%8.6lf",
    /*  47 */ "\t\t-> dStrecke =%8.6lf noise=%8.6lf",
    /*  48 */ "%4d %s(%d)=OrientierungPerAnschlussrichtung(%s)",
    /*  49 */ "%4d %s=Polar(%s) ",
    /*  50 */ "\t\t-> do = %.4lf",
    /*  51 */ "%d Eingabefelder erwartet",
    /*  52 */ "%3d.Iteration in %s-Ausgleichung %10s(%.1le)",
    /*  53 */ "unbekannter 3D-Punkt",
    /*  54 */ "kein Ausgleichsproblem; 0 Unbekannte",
    /*  55 */ "kein Ausgleichsproblem; 0 Beobachtungen",
    /*  56 */ "moegliche Messwerttypen: %s",
    /*  57 */ "zuviele Kofaktoren",
    /*  58 */ "unbekannter Abschnitt '%s'",
    /*  59 */ "Flaeche muss mind. 3 Eckpunkte haben.",
    /*  60 */ "%d. gueltige Name f\x81r Trans.parameter: '%s'",
    /*  61 */ "Trans.parameter '%s' ist unbekannt",
    /*  62 */ "Trans.parameter '%s' ist kein Drehwinkel",
    /*  63 */ "Trans.parameter '%s' ist kein Maszstab",
    /*  64 */ "%4d %s=XYZKoordinaten() ",
    /*  65 */ "%4d %s=XYZKoordinatenDifferenz(%s) ",
    /*  66 */ "Plot-Format '%s' unbekannt.",
    /*  67 */ "Interner Fehler bei Pattern-Compilation",
    /*  68 */ "%4d %s=Ebenen-Approximation(%d Punkte) ",
    /*  69 */ "\t\t-> dnx=%6.3lf dny=%6.3lf dnz=%6.3lf",
    /*  70 */ "Matrix-Operation %s (%d) nicht definiert in '%s'[%d]",
    /*  71 */ "%4d %s,%s=Kugel-Approximation(%d Punkte) ",
    /*  72 */ "\t\t-> dr=%6.3lf  dx=%6.3lf dy=%6.3lf dz=%6.3lf (%d.Iter.)",
    /*  73 */ "%s",
    /*  74 */ "negativer Zenitwinkel (%.3lf) normalisiert zu %.3lf",
    /*  75 */ "Zenitwinkel in II. Lage (%.3lf) normalisiert zu %.3lf",
    /*  76 */ "negative Horizontalrichtung (%.3lf) normalisiert zu %.3lf",
    /*  77 */ "Horizontalrichtung (%.3lf) normalisiert zu %.3lf",
    /*  78 */ "negativer Winkel (%.3lf) normalisiert zu %.3lf",
    /*  79 */ "Winkel (%.3lf) normalisiert zu %.3lf",
    /*  80 */ "\t\t-> dx=%6.3lf dy=%6.3lf dz=%6.3lf",
    /*  81 */ "%4d %s=XKoordinate() ",
    /*  82 */ "%4d %s=YKoordinate() ",
    /*  83 */ "%4d %s=ZKoordinate() ",
    /*  84 */ "\t\t-> dX=%6.3lf",
    /*  85 */ "\t\t-> dY=%6.3lf",
    /*  86 */ "\t\t-> dZ=%6.3lf",
    /*  87 */ "%4d %s=3D-Transformation(%d Passpkte.)",
    /*  88 */ "\t\t%s %10.3lf %10.3lf %10.3lf  %10.3lf %10.3lf %10.3lf  %6.1lf %6.1lf %6.1lf",
    /*  89 */ "\t\tN\xe4herungswerte (lokal --> global)",
    /*  90 */ "\t\tTranslation [m]=%11.3lf %11.3lf %11.3lf",
    /*  91 */ "\t\tRotation  [gon]=%11.4lf %11.4lf %11.4lf",
    /*  92 */ "\t\tMasstab   [m/m]= %.9lf",
    /*  93 */ "\t\tN\xe4herungswerte (global --> lokal)",
    /*  94 */ "\t\tTranslation [m]=%11.3lf %11.3lf %11.3lf",
    /*  95 */ "\t\tRotation  [gon]=%11.4lf %11.4lf %11.4lf",
    /*  96 */ "\t\tMasstab   [m/m]= %.9lf",
    /*  97 */ "\t\tdX0 = %lf",
    /*  98 */ "\t\tdY0 = %lf",
    /*  99 */ "\t\tdZ0 = %lf",
    /* 100 */ "\t\tde_x = %lf",
    /* 101 */ "\t\tde_y = %lf",
    /* 102 */ "\t\tde_z = %lf",
    /* 103 */ "\t\tdm = %lf",
    /* 104 */ "\t\tdalpha_y = %lf",
    /* 105 */ "\t\tdalpha_z = %lf",
    /* 106 */ "\t\tdbeta_x = %lf",
    /* 107 */ "\t\tdbeta_z = %lf",
    /* 108 */ "\t\tdgamma_x = %lf",
    /* 109 */ "\t\tdgamma_y = %lf",
    /* 110 */ "\t\tdm_x = %lf",
    /* 111 */ "\t\tdm_y = %lf",
    /* 112 */ "\t\tdm_z = %lf",
    /* 113 */ "\t\tTranslation [m]=%11.3lf %11.3lf %11.3lf",
    /* 114 */ "\t\tRotation  [gon]=%11.4lf,%11.4lf %11.4lf,%11.4lf %11.4lf,%11.4lf",
    /* 115 */ "\t\tMasstab   [m/m]= %.9lf %.9lf %.9lf",
    /* 116 */ "\t\tTranslation [m]=%11.3lf %11.3lf %11.3lf",
    /* 117 */ "\t\tRotation  [gon]=%11.4lf,%11.4lf %11.4lf,%11.4lf %11.4lf,%11.4lf",
    /* 118 */ "\t\tMasstab   [m/m]= %.9lf %.9lf %.9lf",
    /* 119 */ "%4d %s(%d)=Orientierung(%s)",
    /* 120 */ "Massstab f\xfcr EDM-Parameter '%s' kann nicht gleich 0.0 sein!",
    /* 121 */ "Standardabweichung a prior darf nicht 0.0 sein",
    /* 122 */ "Max. Verschachtlungstiefe (%d) erreicht bei %s",
    /* 123 */ "Beobachtungen weit ausserhalb ihrer Genauigkeit (grobe Fehler?): %s",
};

FILE* fperr = stderr;
FILE* _fplog = stdout;
int Znum = -1;
bool isQuit = false;
bool isDebug = false;
int anzWarning = 0;

namespace {

std::string g_GelvoErrName = "gelvo.err";
std::string g_tmppath;
std::string g_LogName;

// Formats without a fixed room: a long file name or point name in a message
// is kept whole instead of being cut or overflowing a buffer.
// The same characters as vsnprintf, through the program's own formatter:
// the approximation logs every value it computes, a million lines on a large
// network, and the C library's printf takes its slow path in this process.
std::string vformat(const char* format, va_list ap)
{
    std::string text;
    AppendFormatV(&text, false, format, ap);
    return text;
}

bool echoes(FILE* first)
{
    return first != stderr && !isQuit;
}

const char* text_of(int nr)
{
    return (nr >= 0 && nr < kMsgCount) ? ret_msg[nr] : "";
}

std::string position()
{
    return Znum >= 0 ? FormatText("[%4ld]", static_cast<long>(Znum)) : std::string();
}

// The reason of the first write to the error file that failed. The file is
// line buffered, so a write fails inside the message that made it; a later
// flush finds an emptied buffer and no reason.
int error_file_failure = 0;

void note_error_file()
{
    if (error_file_failure == 0 && fperr != stderr && fperr != stdout && std::ferror(fperr))
        error_file_failure = errno != 0 ? errno : EIO;
}

// The failure of the error file: the first one noted, else `lost`.
int error_file_reason(int lost)
{
    const int first = error_file_failure;
    return lost != 0 && first != 0 ? first : lost;
}

// Closes the error file; the error stream is standard error again. Returns
// the system's error number when what was written did not all arrive, else 0.
int close_error_file()
{
    int lost = 0;
    if (fperr != stderr && fperr != stdout && fperr != nullptr) {
        FILE* f = fperr;
        fperr = stderr;
        InterruptWritesTo(-1);
        lost = error_file_reason(CloseStream(f));
        error_file_failure = 0;
    }
    std::fflush(stderr);
    return lost;
}

// Message 28 for the error file, on standard error (also under -v: the file
// that should have kept the messages has lost them); ends the process.
[[noreturn]] void error_file_lost(int code, int lost)
{
    std::fprintf(stderr, "\nE%04d : '%s' %s.  \n", 28, g_GelvoErrName.c_str(), std::strerror(lost));
    std::fflush(nullptr);
    std::exit(code);
}

// Ends the process after a fatal message, `record` being that message as the
// error file received it. When the error file lost it, standard error gets it
// too: nothing else would show why the run ended.
[[noreturn]] void finish(int code, const std::string& record)
{
    const int lost = close_error_file();
    if (lost != 0) {
        if (isQuit)
            std::fputs(record.c_str(), stderr);
        error_file_lost(code, lost);
    }
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace

std::string vFormatText(const char* fmt, va_list ap) { return vformat(fmt, ap); }

std::string FormatText(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

void Warning(int nr, ...)
{
    va_list ap;
    va_start(ap, nr);
    std::string text = vformat(text_of(nr), ap);
    va_end(ap);
    std::string pos = position();
    std::fprintf(fperr, "W%04d %s: %s.\n", nr, pos.c_str(), text.c_str());
    note_error_file();
    if (echoes(fperr))
        std::fprintf(stderr, "\nW%04d %s: %s.  ", nr, pos.c_str(), text.c_str());
    ++anzWarning;
}

void out(const char* text)
{
    std::fprintf(fperr, "%s\n", text);
    note_error_file();
    if (echoes(fperr))
        std::fprintf(stderr, "%s", text);
}

void ErrorFileText(const char* text)
{
    if (fperr == stderr)
        return;
    std::fputs(text, fperr);
    note_error_file();
}

void CheckErrorFile()
{
    if (fperr == stderr || fperr == stdout || fperr == nullptr)
        return;
    const int lost = error_file_reason(FlushStream(fperr));
    if (lost != 0) {
        close_error_file();
        error_file_lost(28, lost);
    }
}

void OpenErrorFile()
{
    const char* path = g_GelvoErrName.c_str();
    const int fd = OpenLockedErrorFile(path);
    FILE* f = fdopen(fd, "w");
    if (f == nullptr) {
        const int error = errno;
        close(fd);
        ExitError(28, path, std::strerror(error));
    }
    // Line by line: a run killed or interrupted keeps every message it
    // wrote, and the handler's closing line comes after them.
    std::setvbuf(f, nullptr, _IOLBF, BUFSIZ);
    fperr = f;
    InterruptWritesTo(fd);
}

void CloseErrorFile()
{
    const int lost = close_error_file();
    if (lost != 0)
        error_file_lost(28, lost);
}

namespace {

[[noreturn]] void exit_with(int nr, const std::string& text)
{
    std::string record = FormatText("E%04d : ", nr) + text;
    std::fputs(record.c_str(), fperr);
    note_error_file();
    if (echoes(fperr))
        std::fprintf(stderr, "\n%s", record.c_str());
    if (nr != 0 && Znum >= 0) {
        const std::string line = FormatText(" in Zeile %4ld ", static_cast<long>(Znum));
        out(line.c_str());
        record += line + "\n";
    }
    out(".  ");
    finish(nr, record + ".  \n");
}

}  // namespace

void ExitError(int nr, ...)
{
    va_list ap;
    va_start(ap, nr);
    std::string text = vformat(text_of(nr), ap);
    va_end(ap);
    exit_with(nr, text);
}

void ExitErrorMit(int nr, const std::string& zusatz) { exit_with(nr, text_of(nr) + zusatz); }

void Log(int nr, ...)
{
    va_list ap;
    va_start(ap, nr);
    std::string text = vformat(text_of(nr), ap);
    va_end(ap);
    std::string line;
    AppendFormat(&line, false, ";%04d: ", nr);
    line += text;
    std::fputs(line.c_str(), _fplog);
    std::fputs(".\n", _fplog);
    if (echoes(_fplog)) {
        // Standard error is unbuffered: one write per line, not one per
        // piece. The approximation logs every value it computes (121,000
        // writes for 10,000 resected stations in three pieces a line).
        line.insert(0, 1, '\n');
        line += ".  ";
        std::fputs(line.c_str(), stderr);
    }
}

void Error(const char* fmt, ...)
{
    std::string record = "\nError";
    if (Znum < 0)
        record += ": ";
    else
        record += FormatText(" in Zeile %-4ld: ", static_cast<long>(Znum));
    va_list ap;
    va_start(ap, fmt);
    record += vformat(fmt, ap);
    va_end(ap);
    std::fputs(record.c_str(), fperr);
    note_error_file();
    // The console shows it as it shows the numbered errors, and the line is
    // ended there: the prompt must not run into it.
    if (fperr == stderr)
        std::fputs("\n", stderr);
    else if (!isQuit)
        std::fprintf(stderr, "%s\n", record.c_str());
    finish(1, record + "\n");
}

void Meldung(const char* fmt, ...)
{
    if (isQuit)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

void ProtoMeldung(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    if (!isQuit)
        std::fprintf(stderr, "%s", text.c_str());
    std::fprintf(_fplog, "%s", text.c_str());
}

char* GetWarningStr(char* dest, std::size_t size, int nr, ...)
{
    va_list ap;
    va_start(ap, nr);
    std::string text = vformat(text_of(nr), ap);
    va_end(ap);
    std::snprintf(dest, size, "W%04d %s: %s.", nr, position().c_str(), text.c_str());
    return dest;
}

void OpenLogFile(const char* path)
{
    GuardOutput(path);
    FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        Error("can't open file '%s'", path);
    CloseLogFile();
    _fplog = f;
    g_LogName = path;
}

void CloseLogFile()
{
    if (_fplog == stdout || _fplog == nullptr)
        return;
    FILE* f = _fplog;
    _fplog = stdout;
    CloseOutput(f, g_LogName.c_str());
}

const char* LogFileName() { return _fplog == stdout ? "" : g_LogName.c_str(); }

const char* GelvoErrName() { return g_GelvoErrName.c_str(); }
void InitGelvoErrName(const char* name) { g_GelvoErrName = name ? name : ""; }
const char* TMPname() { return g_tmppath.c_str(); }
void InitTMPname(const char* path) { g_tmppath = path ? path : ""; }
