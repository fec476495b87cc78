// gelvo_netgen: writes one generated network as PREFIX.nvk (every new point
// at 0 0, every orientation 0) and PREFIX_true.nvk (the true values).
//
//   gelvo_netgen [--kind K] [--size N] [--known 2..4] [--layout spread|adjacent]
//                [--gk|--local] [--noise|--exact] [--sights 3..8] [--spacing M]
//                [--seed S] PREFIX
//
// Kinds: field distances directions resection traverse polar loop slope3d
// levelling line ray island gnss trigheights. The first lines of both files repeat the options
// ("; netgen ...") and name the points the observations do not determine
// ("; open NAME").
#include <cstdio>
#include <string>
#include <vector>

#include "tests/approx/netgen.h"

namespace {

bool WriteText(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    netgen::Options o;
    std::vector<std::string> rest;
    std::string error;
    if (!netgen::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &o, &rest, &error) || rest.size() != 1 ||
        rest[0].empty() || rest[0][0] == '-') {
        std::fprintf(stderr, "%s\nusage: gelvo_netgen [--kind K] [--size N] [--known N] [--layout spread|adjacent] "
                             "[--gk] [--noise] [--sights N] [--spacing M] [--seed S] PREFIX\n",
                     error.c_str());
        return 2;
    }
    const netgen::Network net = netgen::Generate(o);
    if (!WriteText(rest[0] + ".nvk", net.input) || !WriteText(rest[0] + "_true.nvk", net.truth)) {
        std::fprintf(stderr, "gelvo_netgen: cannot write %s.nvk or %s_true.nvk\n", rest[0].c_str(), rest[0].c_str());
        return 1;
    }
    return 0;
}
