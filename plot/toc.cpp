// The table-of-contents world: the skeleton file copied token by token, the
// placeholder tokens replaced by the background, light and viewpoint values
// and by a menu entry, a toggle script, a switch and two routes per layer.
//
// Skeleton lines are read whole and split at tabs and line feeds only, so
// that blanks, digits and numbers stay as the skeleton has them.
#include <cstring>
#include <string>

#include "model/options.h"
#include "plot/scene.h"
#include "plot/vrml.h"
#include "support/util.h"

namespace {

// The light position and the viewpoint of the world.
constexpr double kLight[3] = {8.5, 3.0, -12.0};
constexpr double kViewPos[3] = {0.0, 0.0, 0.0};
constexpr double kViewOri[4] = {0.0, 1.0, 0.0, 4.45};

const char* const VPKeywords[] = {"%BACKGROUND",    "%PLIGHTX",        "%PLIGHTY",        "%PLIGHTZ",
                                  "%VIEWPOINTPOSX", "%VIEWPOINTPOSY",  "%VIEWPOINTPOSZ",  "%VIEWPOINTORIX",
                                  "%VIEWPOINTORIY", "%VIEWPOINTORIZ",  "%VIEWPOINTORIW",  "%VIEWPOINTDESC",
                                  "%SENSOREN",      "%CYCLES",         "%SWITCHES",       "%ROUTES",
                                  "%TEXTCOLOR",     nullptr};

const char* TextColour() { return gVRMLBackgroundWhite ? "0 0 0" : "1 1 1"; }

void MenuEntry(FILE* out, int i, const char* name)
{
    // Real division: the entries stand 0.01 apart, top down.
    std::fprintf(out, "Transform { translation %f %f %f \n", 0.16, 0.11 - i / 100.0, -0.3);
    std::fprintf(out, "  children [\n");
    std::fprintf(out, "    DEF SENSOR%d TouchSensor {}\n", i);
    std::fprintf(out, "    Kugel {col 0.3 0.1 0.3 rad 0.005}\n");
    std::fprintf(out, "    Transform { translation 0.008 -0.002 0.0 children [\n");
    std::fprintf(out, "    Shape { appearance Appearance {material Material { diffuseColor %s}} \n", TextColour());
    std::fprintf(out, "      geometry  DEF SENSOR%dText Text {\n", i);
    std::fprintf(out, "        string \"%s\" fontStyle FontStyle {size 0.01}}} \n", VRML_Escape(name).c_str());
    std::fprintf(out, "]}]}\n");
}

// Writes the expansion of keyword k.
void Expand(FILE* out, int k)
{
    switch (k) {
    case 0: VRML_BackgroundOption(out); break;
    case 1: case 2: case 3: std::fprintf(out, "%lf ", kLight[k - 1]); break;
    case 4: case 5: case 6: std::fprintf(out, "%lf ", kViewPos[k - 4]); break;
    case 7: case 8: case 9: case 10: std::fprintf(out, "%lf ", kViewOri[k - 7]); break;
    case 11: std::fprintf(out, "\"Here\" "); break;
    case 12:
        for (int i = 0; i < anzlayer; ++i)
            MenuEntry(out, i, Layers[i].name);
        break;
    case 13:
        for (int i = 0; i < anzlayer; ++i)
            VRMLCycle(i, out);
        break;
    case 14:
        for (int i = 0; i < anzlayer; ++i)
            VRMLSwitch(i, Layers[i].file, Layers[i].pos, out);
        break;
    case 15:
        for (int i = 0; i < anzlayer; ++i) {
            std::fprintf(out, "ROUTE SENSOR%d.touchTime TO CYCLE%d.touchTime    \n", i, i);
            std::fprintf(out, "ROUTE CYCLE%d.output     TO SWITCH%d.whichChoice \n", i, i);
        }
        break;
    case 16: std::fprintf(out, "%s", TextColour()); break;
    default: break;
    }
}

int KeywordIndex(const std::string& token)
{
    for (int k = 0; VPKeywords[k] != nullptr; ++k)
        if (token == VPKeywords[k])
            return k;
    return -1;
}

}  // namespace

void PlotVRMLtoc(FILE* out, const char* skeleton)
{
    FilePtr in(myfopen(skeleton, "rt"));
    PlotVRMLtoc(out, in.get(), skeleton);
}

void PlotVRMLtoc(FILE* out, FILE* skeleton, const char* path)
{
    std::string line;
    int c;
    bool more = true;
    while (more) {
        line.clear();
        while ((c = std::fgetc(skeleton)) != EOF && c != '\n')
            line += static_cast<char>(c);
        more = c != EOF;
        if (!more)
            CheckRead(skeleton, path);
        if (!more && line.empty())
            break;
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t end = line.find('\t', start);
            if (end == std::string::npos)
                end = line.size();
            if (end > start) {
                const std::string token = line.substr(start, end - start);
                const int k = KeywordIndex(token);
                if (k >= 0)
                    Expand(out, k);
                else
                    std::fprintf(out, "%s ", token.c_str());
            }
            start = end + 1;
        }
        std::fputc('\n', out);
    }
}
