"""An X server of a test's own: Xvfb on the first free display number of a range, with openbox
managing it, so that a run can be closed the way a user closes a window."""
import os
import subprocess
import time


def start_display(first, last):
    """Returns (environment naming the display, processes to stop afterwards)."""
    for number in range(first, last):
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        display = f":{number}"
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ, DISPLAY=display)
        for _ in range(100):
            if xvfb.poll() is not None:
                break  # the number was taken after all
            if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
                time.sleep(0.5)
                return env, [wm, xvfb]
            time.sleep(0.05)
        if xvfb.poll() is None:
            xvfb.kill()
    raise RuntimeError(f"no free display number between {first} and {last}")


def stop_display(processes):
    for p in processes:
        p.terminate()
    for p in processes:
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
