#!/usr/bin/env python3
"""Makes the Debian package from the build (cpack -G DEB) and checks it without installing it:
its name, its control fields, that Depends names the package of every library the program
links and the GL that SDL loads, the exact files it lays out with their owners and modes, the
shipped files byte for byte, and then, unpacked into a temporary root, the desktop entry's
command started from the entry's folder, both moved under that root: the window must show the
textured model and the program must exit cleanly when the window is closed.

Exits 77 (reported as skipped) when the program has not been built.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from install_run import Failure, check, read_entry, run_from_entry, split_exec  # noqa: E402

SKIP = 77

# What the package lays out, and each file's mode; directories are 0755. The source file each
# shipped file must equal, where there is one.
FILES = {
    "usr/bin/varnelle": (0o755, None),
    "usr/share/varnelle/Tiger.x": (0o644, "assets/Tiger.x"),
    "usr/share/varnelle/tiger_skin.bmp": (0o644, "assets/tiger_skin.bmp"),
    "usr/share/applications/varnelle.desktop": (0o644, None),
    "usr/share/icons/hicolor/32x32/apps/varnelle.png": (0o644, "packaging/varnelle.png"),
}


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    check(done.returncode == 0, f"{' '.join(argv)} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def control_fields(deb):
    fields, key = {}, None
    for line in run(["dpkg-deb", "-f", deb]).splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def depends_names(depends):
    """Package names in a Depends field; an alternative (a | b) counts for each of its names."""
    names = set()
    for clause in depends.split(","):
        for alternative in clause.split("|"):
            name = re.sub(r"\(.*?\)", "", alternative).strip()
            if name:
                names.add(name.split(":")[0])
    return names


def owner_of_library(path):
    """The Debian package of this machine that holds the library at PATH (as ldd found it)."""
    for candidate in (path, os.path.realpath(path)):
        # The same file by its other name on a merged /usr.
        for variant in (candidate, re.sub(r"^/usr/lib/", "/lib/", candidate),
                        re.sub(r"^/lib/", "/usr/lib/", candidate)):
            found = subprocess.run(["dpkg-query", "-S", variant], capture_output=True, text=True)
            if found.returncode == 0:
                return found.stdout.split(":", 1)[0].strip()
    raise Failure(f"no package of this machine holds {path}")


def check_package(deb, source, arch):
    name = os.path.basename(deb)
    fields = control_fields(deb)
    check(fields.get("Package") == "varnelle", f"Package is {fields.get('Package')!r}")
    check(fields.get("Architecture") == arch, f"Architecture is {fields.get('Architecture')!r}, not {arch}")
    check(name == f"varnelle_{fields.get('Version')}_{arch}.deb",
          f"the file is named {name}, not varnelle_<version>_{arch}.deb")
    for key in ("Maintainer", "Description", "Section"):
        check(fields.get(key), f"the package has no {key}")

    # Every library the program links, by the package that holds it here, and libgl1, whose
    # libGL.so.1 SDL loads at run time.
    depends = depends_names(fields.get("Depends", ""))
    with tempfile.TemporaryDirectory() as unpacked:
        run(["dpkg-deb", "-x", deb, unpacked])
        program = os.path.join(unpacked, "usr/bin/varnelle")
        needed = re.findall(r"NEEDED\s+(\S+)", run(["objdump", "-p", program]))
        found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", program]), re.M))
    check(needed, "objdump lists no libraries the program links")
    check(set(needed) <= set(found), f"ldd does not find {set(needed) - set(found)}")
    owners = {soname: owner_of_library(found[soname]) for soname in needed}
    missing = {s: o for s, o in owners.items() if o.split(":")[0] not in depends}
    check(not missing, f"Depends ({fields.get('Depends')}) lacks the packages of {missing}")
    check("libgl1" in depends, f"Depends ({fields.get('Depends')}) lacks libgl1")

    # The files: exactly these, owned by root, with these modes.
    listed = {}
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        parts = line.split(None, 5)
        mode, owner, path = parts[0], parts[1], parts[5]
        path = path.split(" -> ")[0]
        check(owner == "root/root", f"{path} is owned by {owner}")
        listed[path[2:] if path.startswith("./") else path] = mode
    files = {p for p, m in listed.items() if not m.startswith("d")}
    check(files == set(FILES), f"the package holds {sorted(files)}, not {sorted(FILES)}")
    for path, (mode, _) in FILES.items():
        want = "-" + "".join("rwx"[i % 3] if mode & (1 << (8 - i)) else "-" for i in range(9))
        check(listed[path] == want, f"{path} has mode {listed[path]}, not {want}")
    for path, mode in listed.items():
        if mode.startswith("d"):
            check(mode == "drwxr-xr-x", f"the folder {path} has mode {mode}")
    print(f"{name}: Depends: {fields.get('Depends')}; {len(files)} files")


def check_unpacked(deb, source):
    root = tempfile.mkdtemp(prefix="varnelle deb ")
    try:
        run(["dpkg-deb", "-x", deb, root])
        for path, (_, original) in FILES.items():
            if original:
                with open(os.path.join(root, path), "rb") as a, open(os.path.join(source, original), "rb") as b:
                    check(a.read() == b.read(), f"{path} differs from {original}")
        entry_file = os.path.join(root, "usr/share/applications/varnelle.desktop")
        done = subprocess.run(["desktop-file-validate", entry_file], capture_output=True, text=True)
        check(done.returncode == 0 and "error" not in done.stdout,
              "desktop-file-validate: " + done.stdout + done.stderr)
        entry = read_entry(entry_file)
        argv = split_exec(entry.get("Exec", ""))
        check(argv == ["/usr/bin/varnelle"], f"Exec runs {argv!r}, not /usr/bin/varnelle")
        check(entry.get("Path") == "/usr/share/varnelle", f"Path is {entry.get('Path')!r}, not /usr/share/varnelle")
        check(entry.get("Icon") == "varnelle", f"Icon is {entry.get('Icon')!r}")
        # The entry's command and folder, under the unpacked root. The quotes keep the space in
        # the root's name inside the one argument, as a desktop would read them.
        moved = dict(entry)
        moved["Exec"] = '"' + os.path.join(root, argv[0].lstrip("/")) + '"'
        moved["Path"] = os.path.join(root, entry["Path"].lstrip("/"))
        run_from_entry(moved, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()

    if not os.path.exists(args.program):
        print(f"skipped: {args.program} has not been built")
        return SKIP
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "file", "objdump", "desktop-file-validate", "Xvfb", "openbox",
                 "xdotool", "wmctrl", "import"):
        if shutil.which(tool) is None:
            print(f"FAILED: {tool} is missing (scripts/install-deps.sh installs it)")
            return 1
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()

    out = tempfile.mkdtemp(prefix="varnelle-cpack-")
    try:
        run([args.cpack, "-G", "DEB", "-B", out, "--config", os.path.join(args.build, "CPackConfig.cmake")],
            cwd=args.build)
        debs = glob.glob(os.path.join(out, "*.deb"))
        check(len(debs) == 1, f"cpack made {debs}, not one .deb")
        check_package(debs[0], args.source, arch)
        check_unpacked(debs[0], args.source)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(out, ignore_errors=True)
    print("the Debian package's control, files, Depends and a run from its desktop entry: all good")
    return 0


if __name__ == "__main__":
    sys.exit(main())
