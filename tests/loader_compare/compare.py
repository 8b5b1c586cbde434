#!/usr/bin/env python3
"""Loads every X file of the shared corpus, of our fixtures and of the generated cases
(cases.py) with our loader and with D3DX9 under Wine, and compares what the two return in the
canonical text form of tools/loader_dump/mesh_text.h.

A file Wine refuses is reported and passed over: Wine refuses much that the platform loads.
Every other difference fails the test unless DECISIONS below lists it, with who follows the
platform and why. Exit status 0: everything agrees or is decided; 1: an undecided difference
or a broken run; 77: Wine or the MinGW-w64 build of the Windows side is missing (a skip)."""

import argparse
import fnmatch
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402

# Every difference the comparison may meet, decided: the aspects it shows in, the cases
# (shell patterns over the names in the report: "corpus/...", "fixture/...", "generated/..."),
# who follows the platform, and the evidence. The table of decisions in docs/behaviour.md is
# this table, and one row more for a difference settled by changing ours (DeclData and
# FVFData, skipped now as the platform skips them), which therefore has no entry here.
# Each is also pinned on our side by a test in tests/xfile (named in "pinned").
DECISIONS = [
    {"aspects": ["triangle normals", "triangle normals (float rounding)"],
     "cases": ["generated/nested_rotations*", "fixture/quad_frames.x", "corpus/BCN_Epileptic.X",
               "corpus/kwxport_test_cubewithvcolors.x"],
     "follows": "ours",
     "why": "Wine transforms normals like points (translation added, no inverse transpose, not "
            "renormalised), a known Wine fault; ours uses the inverse transpose and renormalises",
     "pinned": "MeshBuilder.FrameChainTransformsPositionsAndNormals"},
    {"aspects": ["index offsets across meshes"],
     "cases": ["*"],
     "follows": "ours",
     "why": "with several meshes Wine offsets each mesh's indices by the indices (three per "
            "triangle) of the meshes before it instead of their vertices, a known Wine fault; the "
            "comparison undoes it and compares the rest",
     "pinned": "MeshBuilder.MaterialsAppendPerMeshAndSubsetsGroupFaces"},
    {"aspects": ["triangle positions"],
     "cases": ["generated/nested_rotations*", "generated/matrix_then_child_frame", "fixture/quad_frames.x"],
     "follows": "ours",
     "why": "a FrameTransformMatrix is its frame's transform relative to its parent, so a vertex "
            "goes through the innermost frame's matrix first (v * frame * parent * ... * root); Wine "
            "applies the parent's first. Both agree when the frames only translate, which is all "
            "the platform's own results pin",
     "pinned": "MeshBuilder.FrameChainTransformsPositionsAndNormals"},
    {"aspects": ["materials", "attributes"],
     "cases": ["generated/first_mesh_without_materials", "generated/second_mesh_without_materials"],
     "follows": "ours (not pinned)",
     "why": "when some meshes have a material list and another has none, Wine gives that mesh no "
            "material: its faces' ids name the next mesh's first material or no material at all, so "
            "a caller drawing subsets 0 to n-1 draws it wrongly or not at all; ours gives it the "
            "default material, one of its own. The platform's results pin only the file without "
            "any material list",
     "pinned": "MeshBuilder.MaterialsAppendPerMeshAndSubsetsGroupFaces"},
    {"aspects": ["triangle colours"],
     "cases": ["generated/vertex_colors_partial", "generated/colors_in_one_mesh_only", "fixture/quad_frames.x"],
     "follows": "ours (not pinned)",
     "why": "a vertex the file gives no colour: Wine gives 0x00FFFFFF (in a mesh with colours) or 0 "
            "(in a mesh without), ours opaque white. The vertex colour is the lit diffuse colour by "
            "default (D3DRS_DIFFUSEMATERIALSOURCE is D3DMCS_COLOR1), so Wine's mesh without colours "
            "would turn black; the platform's results pin only listed colours",
     "pinned": "MeshBuilder.MergedMeshesFillWhatTheyLack"},
]

FIELD_ASPECT = {"pos": "positions", "normal": "normals", "diffuse": "colours", "tex0": "texture coordinates"}


def parse(path):
    """The text form as a dict; {'refused': message} for a refused file."""
    with open(path) as f:
        lines = f.read().splitlines()
    if lines and lines[0].startswith("refused"):
        return {"refused": lines[0][8:]}
    if not lines or any(line.startswith("error") for line in lines):
        return {"broken": "\n".join(lines[:3])}
    d = {"fvf": lines[0], "materials": [], "vbuf": [], "tris": [], "meshes": []}
    for line in lines[1:]:
        word, _, rest = line.partition(" ")
        if word in ("vertices", "faces"):
            d[word] = int(rest)
        elif word == "material":
            d["materials"].append(rest.split(" ", 1)[1])
        elif word == "vertex":
            d["vbuf"].append(rest.split(" ", 1)[1] if " " in rest else "")
        elif word == "mesh":
            t = rest.split()
            d["meshes"].append((int(t[2]), int(t[4])))
        elif word == "tri":
            t = rest.split()
            d["tris"].append({"attr": int(t[2]), "idx": tuple(int(x) for x in t[4:7]), "face": int(t[8]),
                              "corners": []})
        elif word == "corner":
            d["tris"][-1]["corners"].append(rest)
    return d


def fields(vertex_text):
    """'pos 1 2 3 normal 0 0 1' -> {'pos': ['1', '2', '3'], 'normal': [...]}"""
    out, name = {}, None
    for tok in vertex_text.split():
        if tok[0].isalpha() and not tok.startswith(("nan", "inf")) and not tok.startswith("0x"):
            name = tok
            out[name] = []
        else:
            out[name].append(tok)
    return out


def undo_wine_index_offsets(ours, wine):
    """Wine's known fault with several meshes: it offsets each mesh's indices by the indices
    (three per triangle) of the meshes before it instead of by their vertices. Where the
    vertex and triangle counts agree, this undoes it in Wine's result, so that the rest can
    still be compared; returns whether anything changed."""
    meshes = ours["meshes"]
    if len(meshes) < 2 or len(wine["tris"]) != sum(t for _, t in meshes) or len(wine["vbuf"]) != sum(v for v, _ in meshes):
        return False
    starts, tri_at, vert_at = [], 0, 0
    for v, t in meshes:
        starts.append((tri_at, tri_at + t, vert_at))
        tri_at += t
        vert_at += v
    changed = False
    for tri in wine["tris"]:
        for first, end, first_vertex in starts:
            if first <= tri["face"] < end:
                shift = first_vertex - 3 * first
                if shift:
                    changed = True
                    tri["idx"] = tuple(i + shift for i in tri["idx"])
                    tri["corners"] = [wine["vbuf"][i] if 0 <= i < len(wine["vbuf"]) else "out-of-range"
                                      for i in tri["idx"]]
                break
    return changed


def close(a, b):
    try:
        x, y = float(a), float(b)
    except ValueError:
        return False
    return abs(x - y) <= 1e-6 * max(1.0, abs(x), abs(y))


def compare_vertices(va, vb, aspects, what):
    """Field-by-field differences of two lists of vertex texts, as aspect names."""
    for a, b in zip(va, vb):
        if a == b:
            continue
        fa, fb = fields(a), fields(b)
        for name in sorted(set(fa) | set(fb)):
            x, y = fa.get(name), fb.get(name)
            if x == y:
                continue
            aspect = what + FIELD_ASPECT.get(name, name)
            if x is not None and y is not None and len(x) == len(y) and all(close(p, q) for p, q in zip(x, y)):
                aspect += " (float rounding)"
            aspects.add(aspect)


def differences(ours, wine):
    """The aspects in which two parsed dumps differ."""
    aspects = set()
    if ours["fvf"] != wine["fvf"]:
        aspects.add("vertex format")
    if ours["vertices"] != wine["vertices"]:
        aspects.add("vertex count")
    if len(ours["tris"]) != len(wine["tris"]):
        aspects.add("face count")
    if ours["materials"] != wine["materials"]:
        aspects.add("materials")
    if len(ours["tris"]) == len(wine["tris"]):
        if [t["attr"] for t in ours["tris"]] != [t["attr"] for t in wine["tris"]]:
            aspects.add("attributes")
        ca = [c for t in ours["tris"] for c in t["corners"]]
        cb = [c for t in wine["tris"] for c in t["corners"]]
        compare_vertices(ca, cb, aspects, "triangle ")
        if [t["idx"] for t in ours["tris"]] != [t["idx"] for t in wine["tris"]]:
            aspects.add("index order")
        elif [t["idx"] for t in sorted(ours["tris"], key=lambda t: t["face"])] != \
                [t["idx"] for t in sorted(wine["tris"], key=lambda t: t["face"])]:
            # The same triangles per attribute, in the same order, placed differently in the
            # index buffer.
            aspects.add("index buffer order")
    if ours["fvf"] == wine["fvf"] and ours["vbuf"] != wine["vbuf"]:
        if sorted(ours["vbuf"]) == sorted(wine["vbuf"]):
            aspects.add("vertex buffer order")
        elif not aspects and len(ours["vbuf"]) == len(wine["vbuf"]):
            # Only vertices no triangle uses can differ here.
            compare_vertices(ours["vbuf"], wine["vbuf"], aspects, "unused vertex ")
    return aspects


def decision_for(case, aspect):
    for i, d in enumerate(DECISIONS):
        if aspect in d["aspects"] and any(fnmatch.fnmatch(case, p) for p in d["cases"]):
            return i
    return None


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ours", required=True)
    ap.add_argument("--d3dx9", default="")
    ap.add_argument("--wine", default="")
    ap.add_argument("--corpus", default="")
    ap.add_argument("--fixtures", default="")
    ap.add_argument("--work", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--only", default="*", help="pattern of the cases to run")
    args = ap.parse_args()

    if not args.d3dx9 or not os.path.exists(args.d3dx9):
        print("SKIP: the MinGW-w64 build of d3dx9_dump.exe is missing (x86_64-w64-mingw32-g++-posix not found)")
        return 77
    wine = args.wine if args.wine and os.path.exists(args.wine) else shutil.which("wine64")
    if not wine:
        print("SKIP: wine64 is not installed")
        return 77

    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    gen = os.path.join(args.work, "generated")
    inputs = [("generated/" + name, path) for name, path in cases.write_all(gen)]
    if args.fixtures and os.path.isdir(args.fixtures):
        inputs += [("fixture/" + n, os.path.join(args.fixtures, n)) for n in sorted(os.listdir(args.fixtures))]
    if args.corpus and os.path.isdir(args.corpus):
        for root, _, files in sorted(os.walk(args.corpus)):
            for n in sorted(files):
                if n.lower().endswith(".x") or "malformed" in root:
                    p = os.path.join(root, n)
                    inputs.append(("corpus/" + os.path.relpath(p, args.corpus), p))
    else:
        print("note: the corpus folder %r is absent; its files are not compared" % args.corpus)
    inputs = [(c, p) for c, p in inputs if fnmatch.fnmatch(c, args.only)]

    outs = os.path.join(args.work, "out")
    os.makedirs(outs)
    ours_args, wine_args = [args.ours], [wine, args.d3dx9]
    for i, (_, path) in enumerate(inputs):
        ours_args += [path, os.path.join(outs, "%03d.ours.txt" % i)]
        wine_args += [wine_path(path), wine_path(os.path.join(outs, "%03d.d3dx9.txt" % i))]
    with open(os.path.join(outs, "index.txt"), "w") as f:
        f.write("".join("%03d %s\n" % (i, c) for i, (c, _) in enumerate(inputs)))
    r = subprocess.run(ours_args)
    if r.returncode != 0:
        print("FAIL: our dump exited with %d" % r.returncode)
        return 1
    # Only the messages that say why D3DX refuses a file.
    env = dict(os.environ, WINEPREFIX=os.path.abspath(args.prefix),
               WINEDEBUG="-all,err+d3dxof_parsing,warn+d3dx,warn+d3dxof",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    if not env.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            print("FAIL: Wine's Direct3D needs a display: set DISPLAY or install xvfb-run")
            return 1
        wine_args = ["xvfb-run", "-a"] + wine_args
    r = subprocess.run(wine_args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    log = r.stdout.decode(errors="replace")
    if r.returncode != 0:
        print("FAIL: d3dx9_dump.exe under Wine exited with %d:\n%s" % (r.returncode, log))
        return 1

    # Wine's messages per input, for the files it refuses.
    wine_says, current = {}, None
    for line in log.splitlines():
        if line.startswith("== d3dx9_dump: "):
            current = line[len("== d3dx9_dump: "):]
            wine_says[current] = []
        elif current is not None and (":err:" in line or ":warn:" in line) and "vulkan" not in line:
            # Errors first: they name the cause, the warnings after them its consequences.
            wine_says[current].insert(0 if ":err:" in line else len(wine_says[current]),
                                      line.split(":", 3)[-1].strip())
    failures, used = [], set()
    counts = {"compared": 0, "exact": 0, "decided": 0, "wine refuses": 0, "both refuse": 0}
    print("%-58s %s" % ("file", "result"))
    for i, (case, _) in enumerate(inputs):
        ours = parse(os.path.join(outs, "%03d.ours.txt" % i))
        wine_d = parse(os.path.join(outs, "%03d.d3dx9.txt" % i))
        if "broken" in ours or "broken" in wine_d:
            failures.append("%s: a dump could not be read: %s" % (case, ours.get("broken") or wine_d.get("broken")))
            continue
        if "refused" in wine_d:
            key = "both refuse" if "refused" in ours else "wine refuses"
            counts[key] += 1
            why = wine_says.get(wine_path(inputs[i][1]), [])
            print("%-58s %s (Wine: %s%s%s)" % (case, key, wine_d["refused"], ": " + why[0] if why else "",
                                               "; ours: " + ours["refused"] if "refused" in ours else ""))
            continue
        counts["compared"] += 1
        if "refused" in ours:
            aspects = {"refused by ours"}
        else:
            repaired = undo_wine_index_offsets(ours, wine_d)
            aspects = differences(ours, wine_d)
            if repaired:
                aspects.add("index offsets across meshes")
        if not aspects:
            counts["exact"] += 1
            print("%-58s agrees exactly" % case)
            continue
        undecided = []
        notes = []
        for a in sorted(aspects):
            d = decision_for(case, a)
            if d is not None:
                used.add(d)
                notes.append("%s [%s, decision %d]" % (a, DECISIONS[d]["follows"], d + 1))
            else:
                undecided.append(a)
        if undecided:
            failures.append("%s: undecided: %s" % (case, ", ".join(undecided)))
            print("%-58s DIFFERS, undecided: %s%s" % (case, ", ".join(undecided), "; decided: " + "; ".join(notes) if notes else ""))
        else:
            counts["decided"] += 1
            print("%-58s differs, decided: %s" % (case, "; ".join(notes)))
    print()
    print("files: %d; Wine refuses %d (ours loads them), both refuse %d; compared %d: %d agree exactly, "
          "%d differ only as decided" % (len(inputs), counts["wine refuses"], counts["both refuse"], counts["compared"],
                                          counts["exact"], counts["decided"]))
    for i, d in enumerate(DECISIONS):
        print("decision %d (%s): %s" % (i + 1, d["follows"], d["why"]))
        if i not in used:
            print("  not met in this run")
    if failures:
        print("\nFAIL:\n  " + "\n  ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
