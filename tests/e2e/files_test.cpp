// The files of whole runs: file names built from names of the input stay
// plain names in the working directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

using e2e::Sandbox;

std::string Skeleton() { return e2e::read_file(GELVO_SOURCE_DIR "/examples/control.skel"); }

// Runs gelvo in `dir` with `shell` after the arguments (redirections).
int RunIn(const std::string& dir, const std::vector<std::string>& args, const std::string& shell,
          const std::string& env = "")
{
    std::string cmd = "cd '" + dir + "' && " + env + " '" GELVO_BIN "'";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    cmd += " " + shell + " < /dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A circle, a sphere and a plane for the plot and the scene, with names
// that hold '/', '\' and dots.
std::string HostileShapes()
{
    std::string text = e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/scene_shapes.nvk");
    auto rename = [&text](const std::string& from, const std::string& to) {
        for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
            text.replace(p, from.size(), to);
    };
    rename(" r1 ", " r/1 ");
    rename(" e1 ", " /../e ");
    rename("S1", "/../../x");
    return text +
           "s Kreis 0.001\nP /../../k 00 5000 1000\nP C1 00 5010.002 1000\nP C2 00 5000 1010.003\n"
           "P C3 00 4990 1000\np .. 1 10\n"
           ".Beobachtungen\nKreis .. /../../k C1 0\nKreis .. /../../k C2 0\nKreis .. /../../k C3 0\n.End\n";
}

// Every file of -p and -3 lands in the working directory under a plain
// name, also where a folder of the name's first part exists; the scene
// ends with its table of contents and the XML export after it.
TEST(PlainNames, HostileNamesWriteOnlyPlainFilesInTheWorkingDirectory)
{
    Sandbox box;
    namespace fs = std::filesystem;
    const fs::path work = fs::path(box.dir) / "work";
    fs::create_directories(work / "kugel-abstaende-");
    fs::create_directories(work / "gelvo.kugel_r");
    fs::create_directories(work / "gelvo.kreis_");
    e2e::write_file((work / "netz.nvk").string(), HostileShapes());
    e2e::write_file((work / "control.skel").string(), Skeleton());
    e2e::write_file((work / "modell.tpl").string(), "#VRML V2.0 utf8\n");
    const int code = RunIn(work.string(), {"netz.nvk", "-v", "-p", "-Psvg", "-3", "-R", "-X"},
                           "> stdout.txt 2> stderr.txt");
    ASSERT_EQ(code, 0) << e2e::read_file((work / "gelvo.err").string());
    for (const auto& entry : fs::recursive_directory_iterator(box.dir)) {
        const fs::path rel = fs::relative(entry.path(), work);
        EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << entry.path();
        EXPECT_EQ(std::distance(rel.begin(), rel.end()), 1) << entry.path();
    }
    for (const char* name : {"kugel-abstaende-_.._.._x.wrl", "ebene-abstaende-_.._.._x.wrl",
                             "gelvo.kugel_r_1.residuum", "gelvo.kugel_r2.residuum", "gelvo.ebene__.._e.residuum",
                             "gelvo.kreis__.._.._k_...residuum", "toc.wrl", "xmlgelvo.xml"})
        EXPECT_TRUE(fs::is_regular_file(work / name)) << name;
    // The names themselves stay in what the files show.
    EXPECT_NE(e2e::read_file((work / "toc.wrl").string()).find("v_Kugel (/../../x)"), std::string::npos);
    EXPECT_EQ(e2e::read_file((work / "gelvo.kreis__.._.._k_...residuum").string()).rfind("C1 0.000000 0.002000\n", 0),
              0u);
}

}  // namespace
