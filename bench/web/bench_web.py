"""The web page against the Linux build, in one run on this machine, round after round,
alternating: time to the first frame and frames per second, each with its software renderer
(headless Chromium's WebGL 2 on SwiftShader; Mesa's llvmpipe under Xvfb). Prints each round, the
medians side by side and the ratios page / Linux.

The page says what it did (window.varnelle): firstFrameAt is performance.now() at the first
Present that succeeded, whose origin is the navigation's start; frames counts those Presents.
Each round starts a fresh browser with a fresh profile, so nothing is cached. Frames per second
are measured twice: as a user gets them, on the browser's animation frames (60 Hz), and with the
frame rate limit and vsync off, the throughput to compare with the Linux build, which under Xvfb
waits for no blank either.

The Linux build is watched from outside as the other benchmarks watch it: the first frame is
bench_startup's (fork to the first presented frame seen on the X server; it also times a bare
SDL + GL window, printed for scale, as a bare WebGL 2 page, bare_page.html, is for the page); frames are counted by the program as it ships with its clock
call wrapped (bench_web_counted, the long run's counting), which reports every half second.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import devtools  # noqa: E402
import harness  # noqa: E402

WARM_UP_SECONDS = 1.0   # after the first frame, before frames are counted
MEASURE_SECONDS = 4.0
UNCAPPED = ["--disable-frame-rate-limit", "--disable-gpu-vsync"]


def page_round(server, chromium, flags):
    """(ms to the first frame from navigation start, frames per second, ms to the last file
    fetched) of one fresh browser."""
    with devtools.Browser(chromium, extra_flags=flags) as browser:
        browser.navigate(server.url)
        browser.wait_for("the page's first frame", "window.varnelle && "
                         "window.varnelle.firstFrameAt !== null", 120)
        first = browser.evaluate("window.varnelle.firstFrameAt")
        # Where the wait went: when the last of the page's files had arrived (resource timing,
        # from the same origin), before the module compiled, the model loaded and a frame drew.
        fetched = browser.evaluate(
            "Math.max(...performance.getEntriesByType('resource').map(e => e.responseEnd))")
        time.sleep(WARM_UP_SECONDS)
        f0, t0 = browser.evaluate("[window.varnelle.frames, performance.now()]")
        time.sleep(MEASURE_SECONDS)
        f1, t1 = browser.evaluate("[window.varnelle.frames, performance.now()]")
        state = browser.evaluate("window.varnelle.state")
        if state != "running":
            raise harness.Failure(f"the page is {state} after {MEASURE_SECONDS} s")
        return first, (f1 - f0) * 1000.0 / (t1 - t0), fetched


def bare_round(server, chromium):
    """ms to the bare WebGL 2 page's one frame (bare_page.html) in a fresh browser."""
    with devtools.Browser(chromium) as browser:
        browser.navigate(server.url + "bare_page.html")
        return browser.wait_for("the bare page's frame", "window.bare.firstFrameAt", 120)


def linux_first_frame(startup, env):
    """(ours, bare) milliseconds from bench_startup's single round."""
    out = harness.run([startup, "--rounds", "1"], env, timeout=180)
    found = re.search(r"ours ([0-9.]+) ms .*bare SDL\+GL ([0-9.]+) ms", out)
    if not found:
        raise harness.Failure(f"bench_startup printed no times: {out!r}")
    return float(found.group(1)), float(found.group(2))


def linux_fps(counted, folder, env):
    """Frames per second of the counted program, over MEASURE_SECONDS after its warm-up."""
    program = subprocess.Popen([counted], cwd=folder, env=env, stdout=subprocess.PIPE, text=True)
    try:
        drawing_since = counted_from = None  # when the first frame was reported; (time, frames)
        for line in program.stdout:
            words = line.split()
            if words[0] != "frames":
                break
            now, frames = time.monotonic(), int(words[1])
            if frames == 0:
                continue
            if drawing_since is None:
                drawing_since = now
            elif counted_from is None:
                if now - drawing_since >= WARM_UP_SECONDS:
                    counted_from = (now, frames)
            elif now - counted_from[0] >= MEASURE_SECONDS:
                return (frames - counted_from[1]) / (now - counted_from[0])
        raise harness.Failure(f"the counted program stopped reporting (status {program.poll()})")
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--startup", required=True, help="bench_startup")
    parser.add_argument("--counted", required=True, help="bench_web_counted")
    parser.add_argument("--chromium", default=devtools.CHROMIUM)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    for name in ("page", "assets", "startup", "counted"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.path.isfile(os.path.join(args.page, "index.html")):
        print(f"bench_web: no page in {args.page} (scripts/build-web.sh builds it)")
        return 1

    folder = tempfile.mkdtemp(prefix="varnelle-bench-web-")
    for name in ("Tiger.x", "tiger_skin.bmp"):
        shutil.copy(os.path.join(args.assets, name), folder)
    rows = []
    try:
        with harness.Display() as display, devtools.Server(args.page) as server, \
                devtools.Server(HERE) as bench_files:
            for r in range(args.rounds):
                page_first, page_fps, fetched = page_round(server, args.chromium, [])
                _, page_uncapped, _ = page_round(server, args.chromium, UNCAPPED)
                bare_page = bare_round(bench_files, args.chromium)
                linux_first, bare_first = linux_first_frame(args.startup, display.env)
                linux = linux_fps(args.counted, folder, display.env)
                rows.append((page_first, page_fps, page_uncapped, linux_first, bare_first, linux,
                             fetched, bare_page))
                print(f"round {r + 1}: page first frame {page_first:.1f} ms (files fetched at "
                      f"{fetched:.1f} ms; bare WebGL 2 page {bare_page:.1f} ms), {page_fps:.1f} fps "
                      f"(animation frames), {page_uncapped:.1f} fps (uncapped); Linux first frame "
                      f"{linux_first:.1f} ms (bare SDL+GL {bare_first:.1f} ms), {linux:.1f} fps",
                      flush=True)
    except harness.Failure as failure:
        print(f"bench_web: {failure}")
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    med = [statistics.median(column) for column in zip(*rows)]
    page_first, page_fps, page_uncapped, linux_first, bare_first, linux, fetched, bare_page = med
    print(f"median of {args.rounds} rounds   page (Chromium, SwiftShader)   Linux (Xvfb, llvmpipe)"
          "   page / Linux")
    print(f"  first frame          {page_first:10.1f} ms                  {linux_first:10.1f} ms"
          f"           {page_first / linux_first:.3f}")
    print(f"  frames per second    {page_uncapped:10.1f} (uncapped)          {linux:10.1f}"
          f"              {page_uncapped / linux:.3f}")
    print(f"  frames per second    {page_fps:10.1f} (animation frames)")
    print(f"  first frame of the baselines: a bare WebGL 2 page {bare_page:.1f} ms, a bare SDL+GL "
          f"window {bare_first:.1f} ms; page / bare page {page_first / bare_page:.3f}, Linux / "
          f"bare window {linux_first / bare_first:.3f}")
    print(f"  (first frame: a page from navigation start to its first Present, the page's files "
          f"all fetched at {fetched:.1f} ms; the Linux build from fork to its first frame on the "
          "X server)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
