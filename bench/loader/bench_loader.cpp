// Loader benchmark: our X-file path (d3dx8::BuildMeshFromMemory, bytes to finished mesh) against
// Assimp 5.2's X importer on the same bytes, in one run, for the text, binary and compressed
// binary encodings of a one-million-vertex mesh. Times are medians of several in-process loads
// from memory; peak memory is measured in a fresh child process per loader (re-executing this
// program), less the peak of a child that only holds the input bytes. Every load is checked
// against the generator's facts, so a fast failure never counts as a fast load.
#include "mesh_builder.h"
#include "proc_status.h"
#include "torus_x.h"
#include "xfile/xfile.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Flexible-vertex-format bits the torus must come back with (position, normal, one uv set).
constexpr uint32_t kFvfXyz = 0x002, kFvfNormal = 0x010, kFvfTex1 = 0x100;

// What the parent asks for; each loader runs the same way in and out of the child process.
// kParseOnly is our first phase alone (xfile::Parse on all cores), to split our time and memory
// between parsing and building.
enum class Loader { kBytesOnly, kOursAllCores, kOursOneThread, kAssimp, kParseOnly };

const char* LoaderArg(Loader l) {
    switch (l) {
        case Loader::kBytesOnly: return "bytes";
        case Loader::kOursAllCores: return "ours";
        case Loader::kOursOneThread: return "ours1";
        case Loader::kAssimp: return "assimp";
        case Loader::kParseOnly: return "parse";
    }
    return "?";
}

bool ParseLoader(const std::string& s, Loader* l) {
    for (Loader c : {Loader::kBytesOnly, Loader::kOursAllCores, Loader::kOursOneThread,
                     Loader::kAssimp, Loader::kParseOnly})
        if (s == LoaderArg(c)) {
            *l = c;
            return true;
        }
    return false;
}

bool Near(double got, double want) {
    return std::fabs(got - want) <= 1e-7 * std::max(1.0, std::fabs(want));
}

// The positions of a load against the generator's: empty when they agree.
std::string CheckCornerSum(const double sum[3], const benchx::TorusFacts& f) {
    char buf[256];
    for (int k = 0; k < 3; ++k)
        if (!Near(sum[k], f.cornerSum[k])) {
            std::snprintf(buf, sizeof buf, "positions differ: corner sum[%d] %.9g, want %.9g", k,
                          sum[k], f.cornerSum[k]);
            return buf;
        }
    return "";
}

// Checks our finished mesh against the generator's facts; returns an empty string when right.
std::string CheckOurs(const d3dx8::MeshData& m, const benchx::TorusFacts& f) {
    char buf[256];
    if (m.fvf != (kFvfXyz | kFvfNormal | kFvfTex1) || m.stride != 32) {
        std::snprintf(buf, sizeof buf, "fvf 0x%x stride %u, want 0x112 and 32", m.fvf, m.stride);
        return buf;
    }
    if (m.vertexCount != f.vertexCount || m.vertices.size() != size_t(m.vertexCount) * m.stride) {
        std::snprintf(buf, sizeof buf, "%u vertices (%zu bytes), want %u", m.vertexCount,
                      m.vertices.size(), f.vertexCount);
        return buf;
    }
    if (m.indices.size() != size_t(f.triangleCount) * 3) {
        std::snprintf(buf, sizeof buf, "%zu indices, want %zu", m.indices.size(),
                      size_t(f.triangleCount) * 3);
        return buf;
    }
    if (m.subsets.size() != 2 || m.materials.size() != 2)
        return "want two subsets and two materials";
    uint32_t next = 0;
    for (int s = 0; s < 2; ++s) {
        if (m.subsets[s].firstIndex != next ||
            m.subsets[s].indexCount != 3 * f.trianglesPerMaterial[s]) {
            std::snprintf(buf, sizeof buf, "subset %d is [%u, +%u), want [%u, +%u)", s,
                          m.subsets[s].firstIndex, m.subsets[s].indexCount, next,
                          3 * f.trianglesPerMaterial[s]);
            return buf;
        }
        next += m.subsets[s].indexCount;
    }
    if (!m.materials[0].hasTexture || m.materials[0].textureFilename != "stripes.bmp" ||
        m.materials[1].hasTexture)
        return "material textures differ from the file";
    double sum[3] = {0, 0, 0};
    for (uint32_t index : m.indices) {
        if (index >= m.vertexCount) return "index out of range";
        float p[3];
        std::memcpy(p, m.vertices.data() + size_t(index) * m.stride, sizeof p);
        for (int k = 0; k < 3; ++k) sum[k] += p[k];
    }
    return CheckCornerSum(sum, f);
}

// Assimp unrolls every face corner into its own vertex and splits the mesh by material; it also
// mirrors z into its right-handed space, hence the |z| sum.
std::string CheckAssimp(const aiScene* scene, const benchx::TorusFacts& f) {
    char buf[256];
    if (!scene) return "no scene";
    uint32_t perMaterial[2] = {0, 0};
    double sum[3] = {0, 0, 0};
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[i];
        if (mesh->mMaterialIndex > 1) return "material index out of range";
        perMaterial[mesh->mMaterialIndex] += mesh->mNumFaces;
        for (unsigned t = 0; t < mesh->mNumFaces; ++t) {
            const aiFace& face = mesh->mFaces[t];
            if (face.mNumIndices != 3) return "a face is not a triangle";
            for (unsigned c = 0; c < 3; ++c) {
                if (face.mIndices[c] >= mesh->mNumVertices) return "index out of range";
                const aiVector3D& p = mesh->mVertices[face.mIndices[c]];
                sum[0] += p.x;
                sum[1] += p.y;
                sum[2] += std::fabs(p.z);
            }
        }
        if (!mesh->HasNormals() || !mesh->HasTextureCoords(0)) return "normals or uvs missing";
    }
    if (perMaterial[0] != f.trianglesPerMaterial[0] ||
        perMaterial[1] != f.trianglesPerMaterial[1]) {
        std::snprintf(buf, sizeof buf, "%u + %u triangles, want %u + %u", perMaterial[0],
                      perMaterial[1], f.trianglesPerMaterial[0], f.trianglesPerMaterial[1]);
        return buf;
    }
    return CheckCornerSum(sum, f);
}

// One load from memory. Returns the wall time in seconds (timed around the load call only, not
// around checking or freeing the result), or a negative value with *error set on failure.
long PeakRssKb();

// The facts are worked out on first use: working them out takes memory for a moment, and a
// child must take its high-water mark before that.
const benchx::TorusFacts& Facts() {
    static const benchx::TorusFacts facts = benchx::DescribeTorus(benchx::TorusShape());
    return facts;
}

// When peakKb is not null it receives this process's high-water mark right after the load.
double LoadOnce(Loader loader, const std::vector<uint8_t>& bytes, std::string* error,
                long* peakKb = nullptr) {
    using Clock = std::chrono::steady_clock;
    if (loader == Loader::kBytesOnly) {
        if (peakKb) *peakKb = PeakRssKb();
        return 0;
    }
    if (loader == Loader::kAssimp) {
        Assimp::Importer importer;
        const auto t0 = Clock::now();
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (peakKb) *peakKb = PeakRssKb();
        *error = scene ? CheckAssimp(scene, Facts())
                       : std::string("Assimp: ") + importer.GetErrorString();
        return error->empty() ? seconds : -1;
    }
    if (loader == Loader::kParseOnly) {
        xfile::ParseOptions options;
        options.threads = 0;
        xfile::Scene scene;
        xfile::Error parseError;
        const auto t0 = Clock::now();
        const bool ok = xfile::Parse(bytes.data(), bytes.size(), &scene, &parseError, options);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (peakKb) *peakKb = PeakRssKb();
        const uint32_t nv = Facts().vertexCount, nf = Facts().triangleCount;
        if (!ok)
            *error = "parse: " + parseError.message;
        else if (scene.meshes.size() != 1 || scene.meshes[0].positions.size() != 3 * size_t(nv) ||
                 scene.meshes[0].faces.faceSizes.size() != nf ||
                 scene.meshes[0].normalFaces.faceSizes.size() != nf ||
                 scene.meshes[0].faceMaterials.size() != nf)
            *error = "parse: scene counts differ from the file";
        else
            error->clear();
        return error->empty() ? seconds : -1;
    }
    d3dx8::BuildOptions options;
    options.threads = loader == Loader::kOursOneThread ? 1 : 0;
    d3dx8::MeshData mesh;
    failure::Failure why;
    const auto t0 = Clock::now();
    const bool ok = d3dx8::BuildMeshFromMemory(bytes.data(), bytes.size(), &mesh, &why, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (peakKb) *peakKb = PeakRssKb();
    *error = ok ? CheckOurs(mesh, Facts()) : "ours: " + why.message;
    return error->empty() ? seconds : -1;
}

long PeakRssKb() { return bench::PeakKb("/proc/self/status"); }

// The child side of a memory measurement: the input bytes, one load, then this process's own
// high-water mark. VmHWM belongs to this exec'd image alone, unlike the wait4/getrusage figure,
// which would carry the parent's resident size over from before the exec.
int ChildMain(Loader loader, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!benchx::ReadFile(path, &bytes)) {
        std::printf("0 0 cannot read %s\n", path.c_str());
        return 0;
    }
    std::string error;
    long peakKb = -1;
    const double seconds = LoadOnce(loader, bytes, &error, &peakKb);
    std::printf("%ld %d %s\n", peakKb, seconds >= 0 ? 1 : 0, error.c_str());
    return 0;
}

struct ChildResult {
    long peakKb = -1;
    bool ok = false;
    std::string note;
};

ChildResult RunChild(const std::string& self, Loader loader, const std::string& path) {
    ChildResult r;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        r.note = "pipe failed";
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string arg0 = self, arg1 = "--child", arg2 = LoaderArg(loader), arg3 = path;
    char* argv[] = {&arg0[0], &arg1[0], &arg2[0], &arg3[0], nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        r.note = "spawn failed";
        return r;
    }
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.note = "child died (status " + std::to_string(status) + ")";
        return r;
    }
    int ok = 0, used = 0;
    if (std::sscanf(out.c_str(), "%ld %d %n", &r.peakKb, &ok, &used) < 2) {
        r.note = "unreadable child output: " + out;
        return r;
    }
    r.ok = ok == 1;
    r.note = out.substr(size_t(used));
    while (!r.note.empty() && r.note.back() == '\n') r.note.pop_back();
    return r;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

struct Form {
    const char* name;
    std::string path;
    double timeTarget;  // ours/Assimp at most this; 0: none
};

struct FormResult {
    size_t bytes = 0;
    double ours = -1, ours1 = -1, assimp = -1;  // median seconds, negative: failed
    std::string oursError, ours1Error, assimpError;
    double parse = -1;  // median seconds of xfile::Parse alone
    std::string parseError;
    double memOurs = -1, memOurs1 = -1, memAssimp = -1,
           memParse = -1;  // MiB above the bytes-only child
    std::string memNote;
};

std::string Seconds(double s) {
    if (s < 0) return "failed";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", s);
    return buf;
}

std::string Mib(double m) {
    if (m < 0) return "failed";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MiB", m);
    return buf;
}

std::string Ratio(double ours, double theirs) {
    if (ours < 0 || theirs <= 0) return "-";
    char buf[48];
    const double r = ours / theirs;
    std::snprintf(buf, sizeof buf, "%.4f (1/%.1f)", r, r > 0 ? 1 / r : 0.0);
    return buf;
}

// PASS only when both sides loaded correctly and the ratio is within the target.
const char* Verdict(double ours, double theirs, double target) {
    if (ours < 0 || theirs <= 0) return "MISS (no valid figure)";
    return ours / theirs <= target ? "PASS" : "MISS";
}

void Usage(const char* argv0) {
    std::fprintf(
        stderr,
        "usage: %s [--data DIR] [--reps N] [--forms text,binary,compressed] [--no-memory]\n"
        "       %s --repeat ours|ours1|assimp|parse FILE N   (one loader N times, for a profiler)\n",
        argv0, argv0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        Loader loader;
        if (!ParseLoader(argv[2], &loader)) return 2;
        return ChildMain(loader, argv[3]);
    }
    // One loader alone, again and again, to run under a profiler (perf record).
    if (argc == 5 && std::strcmp(argv[1], "--repeat") == 0) {
        Loader loader;
        std::vector<uint8_t> bytes;
        if (!ParseLoader(argv[2], &loader) || !benchx::ReadFile(argv[3], &bytes)) return 2;
        for (int i = 0, n = std::max(1, std::atoi(argv[4])); i < n; ++i) {
            std::string e;
            const double t = LoadOnce(loader, bytes, &e);
            std::printf("%s %s\n", LoaderArg(loader), t >= 0 ? Seconds(t).c_str() : e.c_str());
        }
        return 0;
    }

    std::string dataDir = VARNELLE_BENCH_DATA_DIR;
    int reps = 5;
    std::string forms = "text,binary,compressed";
    bool memory = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc)
            dataDir = argv[++i];
        else if (a == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--forms" && i + 1 < argc)
            forms = argv[++i];
        else if (a == "--no-memory")
            memory = false;
        else {
            Usage(argv[0]);
            return 2;
        }
    }

    const benchx::TorusShape shape;
    benchx::TorusFiles files;
    std::string error;
    if (!benchx::EnsureTorusFiles(dataDir, shape, &files, &error)) {
        std::fprintf(stderr, "bench_loader: %s\n", error.c_str());
        return 1;
    }
    const benchx::TorusFacts& facts = Facts();

    std::vector<Form> all = {{"text", files.text, 1.0 / 10},
                             {"binary", files.binary, 1.0 / 30},
                             {"compressed", files.compressed, 0}};
    std::vector<Form> chosen;
    for (const Form& f : all)
        if (("," + forms + ",").find(std::string(",") + f.name + ",") != std::string::npos)
            chosen.push_back(f);

    char self[4096];
    const ssize_t selfLen = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLen <= 0) {
        std::fprintf(stderr, "bench_loader: cannot find own executable\n");
        return 1;
    }
    self[selfLen] = '\0';

    std::printf(
        "loader benchmark: %u vertices, %u triangles, 2 materials; %d repetitions, median wall time\n",
        facts.vertexCount, facts.triangleCount, reps);
    std::printf("machine: %u hardware threads, load average %.2f at start\n",
                std::thread::hardware_concurrency(), bench::LoadAverage());
    std::printf("ours = d3dx8::BuildMeshFromMemory (threads=0: all cores; threads=1), "
                "Assimp = Importer::ReadFileFromMemory(..., 0, \"x\")\n\n");
    std::fflush(stdout);

    std::vector<FormResult> results(chosen.size());
    for (size_t fi = 0; fi < chosen.size(); ++fi) {
        const Form& form = chosen[fi];
        FormResult& r = results[fi];
        // Memory first, while this process is still small (the children are fresh images, so
        // it would not matter for VmHWM, but it keeps the machine's memory free for them).
        if (memory) {
            const ChildResult base = RunChild(self, Loader::kBytesOnly, form.path);
            const ChildResult ours = RunChild(self, Loader::kOursAllCores, form.path);
            const ChildResult ours1 = RunChild(self, Loader::kOursOneThread, form.path);
            const ChildResult assimp = RunChild(self, Loader::kAssimp, form.path);
            const ChildResult parse = RunChild(self, Loader::kParseOnly, form.path);
            auto above = [&](const ChildResult& c) {
                return c.ok && base.peakKb > 0 ? double(c.peakKb - base.peakKb) / 1024.0 : -1.0;
            };
            r.memOurs = above(ours);
            r.memOurs1 = above(ours1);
            r.memAssimp = above(assimp);
            r.memParse = above(parse);
            std::printf(
                "[%s] peak RSS kB: bytes only %ld, ours %ld%s%s, ours threads=1 %ld%s%s, Assimp %ld%s%s\n",
                form.name, base.peakKb, ours.peakKb, ours.ok ? "" : " FAILED: ", ours.note.c_str(),
                ours1.peakKb, ours1.ok ? "" : " FAILED: ", ours1.note.c_str(), assimp.peakKb,
                assimp.ok ? "" : " FAILED: ", assimp.note.c_str());
            std::printf("[%s] peak RSS kB: xfile::Parse alone %ld%s%s\n", form.name, parse.peakKb,
                        parse.ok ? "" : " FAILED: ", parse.note.c_str());
            std::fflush(stdout);
        }

        std::vector<uint8_t> bytes;
        if (!benchx::ReadFile(form.path, &bytes)) {
            std::fprintf(stderr, "bench_loader: cannot read %s\n", form.path.c_str());
            return 1;
        }
        r.bytes = bytes.size();
        std::vector<double> tOurs, tOurs1, tAssimp, tParse;
        // Interleaved, so that a change in machine load during the run hits all three alike.
        for (int rep = 0; rep < reps; ++rep) {
            std::string e;
            double t = LoadOnce(Loader::kOursAllCores, bytes, &e);
            if (t >= 0)
                tOurs.push_back(t);
            else
                r.oursError = e;
            t = LoadOnce(Loader::kOursOneThread, bytes, &e);
            if (t >= 0)
                tOurs1.push_back(t);
            else
                r.ours1Error = e;
            t = LoadOnce(Loader::kAssimp, bytes, &e);
            if (t >= 0)
                tAssimp.push_back(t);
            else
                r.assimpError = e;
            t = LoadOnce(Loader::kParseOnly, bytes, &e);
            if (t >= 0)
                tParse.push_back(t);
            else
                r.parseError = e;
            auto last = [&](const std::vector<double>& v) {
                return Seconds(v.size() == size_t(rep + 1) ? v.back() : -1);
            };
            std::printf(
                "[%s] rep %d: ours %s, ours threads=1 %s, Assimp %s, xfile::Parse alone %s\n",
                form.name, rep + 1, last(tOurs).c_str(), last(tOurs1).c_str(),
                last(tAssimp).c_str(), last(tParse).c_str());
            std::fflush(stdout);
        }
        // A loader that failed even once has no valid median.
        r.ours = r.oursError.empty() ? Median(tOurs) : -1;
        r.ours1 = r.ours1Error.empty() ? Median(tOurs1) : -1;
        r.assimp = r.assimpError.empty() ? Median(tAssimp) : -1;
        r.parse = r.parseError.empty() ? Median(tParse) : -1;
        for (const std::string* e : {&r.oursError, &r.ours1Error, &r.assimpError, &r.parseError})
            if (!e->empty()) std::printf("[%s] load failed: %s\n", form.name, e->c_str());
    }

    std::printf("\nTIME (median of %d)\n", reps);
    std::printf("%-11s %9s %12s %12s %12s  %-18s %-18s %-8s %s\n", "form", "size", "ours",
                "ours thr=1", "Assimp", "ours/Assimp", "thr=1/Assimp", "target", "result");
    for (size_t fi = 0; fi < chosen.size(); ++fi) {
        const Form& f = chosen[fi];
        const FormResult& r = results[fi];
        char size[32], target[16];
        std::snprintf(size, sizeof size, "%.1f MB", r.bytes / 1e6);
        if (f.timeTarget > 0)
            std::snprintf(target, sizeof target, "<= 1/%.0f", 1 / f.timeTarget);
        else
            std::snprintf(target, sizeof target, "none");
        std::printf("%-11s %9s %12s %12s %12s  %-18s %-18s %-8s %s\n", f.name, size,
                    Seconds(r.ours).c_str(), Seconds(r.ours1).c_str(), Seconds(r.assimp).c_str(),
                    Ratio(r.ours, r.assimp).c_str(), Ratio(r.ours1, r.assimp).c_str(), target,
                    f.timeTarget > 0 ? Verdict(r.ours, r.assimp, f.timeTarget) : "-");
    }
    if (memory) {
        std::printf("\nPEAK MEMORY above the input bytes (own child process each, VmHWM)\n");
        std::printf("%-11s %12s %12s %12s  %-18s %-18s %-8s %s\n", "form", "ours", "ours thr=1",
                    "Assimp", "ours/Assimp", "thr=1/Assimp", "target", "result");
        for (size_t fi = 0; fi < chosen.size(); ++fi) {
            const FormResult& r = results[fi];
            std::printf("%-11s %12s %12s %12s  %-18s %-18s %-8s %s\n", chosen[fi].name,
                        Mib(r.memOurs).c_str(), Mib(r.memOurs1).c_str(), Mib(r.memAssimp).c_str(),
                        Ratio(r.memOurs, r.memAssimp).c_str(),
                        Ratio(r.memOurs1, r.memAssimp).c_str(), "<= 1/2",
                        Verdict(r.memOurs, r.memAssimp, 0.5));
        }
    }
    std::printf(
        "\nOUR PHASES (threads=0): xfile::Parse alone, and the rest (building) as the difference\n");
    for (size_t fi = 0; fi < chosen.size(); ++fi) {
        const FormResult& r = results[fi];
        // A difference of two medians: with noise it can even come out negative.
        char build[48] = "-";
        if (r.parse >= 0 && r.ours >= 0)
            std::snprintf(build, sizeof build, "%.3f s", r.ours - r.parse);
        std::printf("%-11s parse %s, build %s", chosen[fi].name, Seconds(r.parse).c_str(), build);
        if (memory)
            std::printf("; peak memory: parse %s, whole load %s", Mib(r.memParse).c_str(),
                        Mib(r.memOurs).c_str());
        std::printf("\n");
    }
    std::printf("\nload average %.2f at the end\n", bench::LoadAverage());
    std::printf(
        "Targets are judged on ours with threads=0 (the default); the threads=1 ratios are for "
        "information.\n");
    return 0;
}
