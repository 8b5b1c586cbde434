// Whole-path benchmark: what a user waits for with a large model. The real program is started in
// a folder whose Tiger.x is the loader benchmark's torus (1,000,000 vertices, 2,000,000
// triangles) in each encoding, and timed from fork to its first presented frame on screen; the
// same with a tiny torus in the same encoding is subtracted (window, device, libraries). Beside
// it, in the same run and alternating with it: Assimp's load of the same bytes from memory
// (the baseline), and our loader alone from memory (d3dx8::BuildMeshFromMemory, the figure
// bench/loader calls ours) and xfile::Parse alone. Peak memory is the whole program's VmHWM
// on the large model once its first frame is on screen, against the VmHWM of a fresh process
// that reads the file and loads it with Assimp.
//
// The program is not changed or told anything: this is an X client that finds the window by
// its title and reads back its picture until some pixel is the presented background blue
// (0x0000FF, which nothing shows before the first Present). The whole window is read, so the
// model covering a corner does not hide the frame.
#include "mesh_builder.h"
#include "torus_x.h"
#include "xfile/xfile.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "proc_status.h"
#include "x11_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::IgnoreErrors;

// True once some pixel of the window is the presented background blue.
bool ShowsFrame(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool blue = false;
    for (int y = 0; y < image->height && !blue; y += 2)
        for (int x = 0; x < image->width && !blue; x += 2)
            blue = (XGetPixel(image, x, y) & 0xffffff) == 0x0000ff;
    XDestroyImage(image);
    return blue;
}

struct Run {
    double ms = -1;    // fork to first frame on screen
    long peakKb = -1;  // the program's VmHWM at that moment
};

const char* program = VARNELLE_PROGRAM;

Run TimeToFirstFrame(Display* display, const std::string& folder) {
    Run run;
    const double ms =
        bench::TimeToFirstFrame(display, program, folder, 120, ShowsFrame, [&](pid_t child) {
            run.peakKb = bench::PeakKb("/proc/" + std::to_string(child) + "/status");
        });
    run.ms = ms;
    return run;
}

// Seconds for Assimp's load of the bytes (no post-processing, as bench/loader), or -1 when it
// fails or loses triangles.
double AssimpLoad(const std::vector<uint8_t>& bytes, uint32_t triangles) {
    Assimp::Importer importer;
    const auto t0 = Clock::now();
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (scene == nullptr) return -1;
    uint64_t faces = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; i++) faces += scene->mMeshes[i]->mNumFaces;
    return faces == triangles ? s : -1;
}

double OursLoad(const std::vector<uint8_t>& bytes, const benchx::TorusFacts& facts) {
    d3dx8::MeshData mesh;
    failure::Failure error;
    const auto t0 = Clock::now();
    const bool ok = d3dx8::BuildMeshFromMemory(bytes.data(), bytes.size(), &mesh, &error);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return ok && mesh.vertexCount == facts.vertexCount &&
                   mesh.indices.size() == size_t(facts.triangleCount) * 3
               ? s
               : -1;
}

double ParseLoad(const std::vector<uint8_t>& bytes) {
    xfile::Scene scene;
    xfile::Error error;
    const auto t0 = Clock::now();
    const bool ok = xfile::Parse(bytes.data(), bytes.size(), &scene, &error);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return ok && scene.meshes.size() == 1 ? s : -1;
}

// The memory baseline's child: the file read, Assimp's load, this process's high-water mark.
int AssimpChild(const char* path) {
    std::vector<uint8_t> bytes;
    if (!benchx::ReadFile(path, &bytes)) return 1;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
    std::printf("%ld\n", scene != nullptr ? bench::PeakKb("/proc/self/status") : -1L);
    return 0;
}

long AssimpPeakKb(const std::string& path) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    const std::string command = std::string("'") + self + "' --assimp-peak '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    long kb = -1;
    if (std::fscanf(pipe, "%ld", &kb) != 1) kb = -1;
    pclose(pipe);
    return kb;
}

double Median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A folder holding only Tiger.x: a link to the big file, or a tiny torus written there.
bool MakeFolder(const std::string& dir, const std::string& linkTo,
                const std::vector<uint8_t>* contents) {
    ::mkdir(dir.c_str(), 0777);
    const std::string model = dir + "/Tiger.x";
    ::unlink(model.c_str());
    if (contents != nullptr) return WriteBytes(model, contents->data(), contents->size());
    return ::symlink(linkTo.c_str(), model.c_str()) == 0;
}

struct Form {
    const char* name;
    std::string bigFile;
    double assimpTarget;  // whole path / Assimp at most this
    std::vector<double> big, tiny, assimp, ours, parse;
    long bigPeakKb = -1, tinyPeakKb = -1, assimpPeakKb = -1;
};

const char* Verdict(double ratio, double target) {
    if (ratio < 0) return "MISS (no valid figure)";
    return ratio <= target ? "PASS" : "MISS";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--assimp-peak") == 0) return AssimpChild(argv[2]);
    int rounds = 5;
    std::string forms = "text,binary,compressed";
    bool memory = true;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--forms" && i + 1 < argc)
            forms = argv[++i];
        else if (a == "--no-memory")
            memory = false;
        else if (a == "--program" && i + 1 < argc)
            program = argv[++i];  // another build of the program, to compare builds
        else {
            std::fprintf(
                stderr,
                "usage: %s [--rounds N] [--forms text,binary,compressed] [--no-memory] [--program PATH]\n",
                argv[0]);
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_wholepath: no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);

    const benchx::TorusShape shape;
    benchx::TorusFiles files;
    std::string error;
    if (!benchx::EnsureTorusFiles(VARNELLE_BENCH_DATA_DIR, shape, &files, &error)) {
        std::fprintf(stderr, "bench_wholepath: %s\n", error.c_str());
        return 1;
    }
    const benchx::TorusFacts facts = benchx::DescribeTorus(shape);
    benchx::TorusShape small;
    small.rings = 8;
    small.sides = 8;
    const std::string tinyText = benchx::WriteTorusText(small);
    const std::vector<uint8_t> tinyTextBytes(tinyText.begin(), tinyText.end());
    const std::vector<uint8_t> tinyBinary = benchx::WriteTorusBinary(small);
    const std::vector<uint8_t> tinyCompressed = benchx::CompressX(tinyBinary);

    std::vector<Form> all = {{"text", files.text, 1.0 / 10, {}, {}, {}, {}, {}},
                             {"binary", files.binary, 1.0 / 30, {}, {}, {}, {}, {}},
                             {"compressed", files.compressed, 1.0 / 4, {}, {}, {}, {}, {}}};
    std::vector<Form> chosen;
    for (const Form& f : all)
        if (("," + forms + ",").find(std::string(",") + f.name + ",") != std::string::npos)
            chosen.push_back(f);
    const std::string work = VARNELLE_BENCH_WORK_DIR;
    ::mkdir(work.c_str(), 0777);
    for (Form& f : chosen) {
        const std::vector<uint8_t>& tiny = std::string(f.name) == "text"     ? tinyTextBytes
                                           : std::string(f.name) == "binary" ? tinyBinary
                                                                             : tinyCompressed;
        if (!MakeFolder(work + "/" + f.name + "_big", f.bigFile, nullptr) ||
            !MakeFolder(work + "/" + f.name + "_tiny", "", &tiny)) {
            std::fprintf(stderr, "bench_wholepath: cannot set up %s/%s_*\n", work.c_str(), f.name);
            return 1;
        }
    }
    const double loadBefore = bench::LoadAverage();

    for (int round = 0; round < rounds; round++) {
        for (Form& f : chosen) {
            const Run tiny = TimeToFirstFrame(display, work + "/" + f.name + "_tiny");
            const Run big = TimeToFirstFrame(display, work + "/" + f.name + "_big");
            if (tiny.ms < 0 || big.ms < 0) {
                std::fprintf(stderr,
                             "bench_wholepath: the program never showed a frame (%s, %s model)\n",
                             f.name, tiny.ms < 0 ? "tiny" : "big");
                return 1;
            }
            f.tiny.push_back(tiny.ms / 1000);
            f.big.push_back(big.ms / 1000);
            f.tinyPeakKb = std::max(f.tinyPeakKb, tiny.peakKb);
            f.bigPeakKb = std::max(f.bigPeakKb, big.peakKb);
            std::vector<uint8_t> bytes;
            if (!benchx::ReadFile(f.bigFile, &bytes)) return 1;
            f.assimp.push_back(AssimpLoad(bytes, facts.triangleCount));
            f.ours.push_back(OursLoad(bytes, facts));
            f.parse.push_back(ParseLoad(bytes));
        }
    }
    if (memory)
        for (Form& f : chosen) f.assimpPeakKb = AssimpPeakKb(f.bigFile);

    std::printf(
        "WHOLE PATH: the program from start to its first frame on screen, large model less tiny model\n"
        "(median of %d rounds, alternating; Assimp, ours and parse load the same bytes from memory)\n",
        rounds);
    std::printf("%-11s %9s %9s %9s | %9s %9s %9s | %-22s %-8s | %-22s %-8s\n", "form", "big",
                "tiny", "whole", "Assimp", "ours", "parse", "whole/ours (<=1.5)", "result",
                "whole/Assimp", "result");
    for (const Form& f : chosen) {
        const double big = Median(f.big), tiny = Median(f.tiny);
        const double whole = big >= 0 && tiny >= 0 ? big - tiny : -1;
        const double assimp = Median(f.assimp), ours = Median(f.ours), parse = Median(f.parse);
        const double toOurs = whole >= 0 && ours > 0 ? whole / ours : -1;
        const double toAssimp = whole >= 0 && assimp > 0 ? whole / assimp : -1;
        char a[48], b[48];
        std::snprintf(a, sizeof a, "%.2fx", toOurs);
        std::snprintf(b, sizeof b, "%.4f (1/%.1f) <= 1/%.0f", toAssimp,
                      toAssimp > 0 ? 1 / toAssimp : 0.0, 1 / f.assimpTarget);
        std::printf("%-11s %8.3fs %8.3fs %8.3fs | %8.3fs %8.3fs %8.3fs | %-22s %-8s | %-22s %-8s\n",
                    f.name, big, tiny, whole, assimp, ours, parse, a, Verdict(toOurs, 1.5), b,
                    Verdict(toAssimp, f.assimpTarget));
    }
    std::printf("  every round (big - tiny, s):\n");
    for (const Form& f : chosen) {
        std::printf("  %-11s", f.name);
        for (size_t i = 0; i < f.big.size(); i++) std::printf(" %.3f", f.big[i] - f.tiny[i]);
        std::printf("\n");
    }
    if (memory) {
        std::printf(
            "\nPEAK MEMORY (VmHWM): the whole program once its first frame is shown, against a process that\n"
            "reads the file and loads it with Assimp\n");
        std::printf("%-11s %11s %11s %11s  %-22s %s\n", "form", "program", "tiny model", "Assimp",
                    "program/Assimp", "target <= 1/3");
        for (const Form& f : chosen) {
            const double p = f.bigPeakKb / 1024.0, t = f.tinyPeakKb / 1024.0,
                         a = f.assimpPeakKb / 1024.0;
            const double r = f.bigPeakKb > 0 && f.assimpPeakKb > 0 ? p / a : -1;
            char rs[48];
            std::snprintf(rs, sizeof rs, "%.3f (1/%.2f)", r, r > 0 ? 1 / r : 0.0);
            std::printf("%-11s %7.1f MiB %7.1f MiB %7.1f MiB  %-22s %s\n", f.name, p, t, a, rs,
                        Verdict(r, 1.0 / 3));
        }
    }
    std::printf("\nload average %.2f at the start, %.2f at the end\n", loadBefore,
                bench::LoadAverage());
    XCloseDisplay(display);
    return 0;
}
