#!/bin/sh
# A newcomer's first ten minutes, on a really fresh system: makes a minimal Debian 12 root
# (debootstrap --variant=minbase, the mirror taken from this machine's apt sources), installs
# git in it and clones the committed HEAD of this tree into it. Copies of that root (cp -a), each
# as fresh as the first, then prove one script each, side by side:
#   ROOT-windows  ./scripts/build-windows.sh alone makes both zips, and installs nothing of Wine,
#                 no foreign architecture, no browser and nothing of emscripten
#   ROOT-web      ./scripts/build-web.sh alone makes the page
#   ROOT-plain    ./scripts/install-deps.sh --run, then plain `cmake -S . -B build && cmake
#                 --build build` builds the program (the configure says the tests are off), and
#                 `cpack -G DEB` in build/ makes the Debian package
#   ROOT-deb      apt-get install ./varnelle_*.deb (that package) pulls in what it depends on,
#                 and the desktop entry's command, run from the entry's folder, shows the window
# and then, in ROOT itself, in that one tree:
#   ./scripts/run.sh    against a display of this machine: the window must appear; it is closed
#   ./scripts/test.sh
#   ./scripts/run.sh    again, the window again
#   ./scripts/test.sh   again: the same number of tests as the first time
# It reports the packages each step installed, the time each took and the tests each test run
# counted. By hand only (as root; it takes a while): no test or CI runs it.
#   scripts/prove-fresh.sh [--scripts-only] [ROOT]
#     ROOT: where the new system goes (default: a new folder under /var/tmp); it and its copies
#           are kept afterwards for inspection, each step's log and package list beside them
#     --scripts-only: the copies' steps alone, not run.sh and test.sh in ROOT
# Each root shares this machine's /tmp (below), /proc, /sys, /dev, /dev/pts and /dev/shm, which
# Xvfb, Wine and llvmpipe inside need; they are unmounted on exit. The X-file corpus beside this
# tree (../shared/xcorpus), when there, is mounted read-only beside ROOT's clone, so that the
# tests that read it run instead of skipping.
set -eu
tree=$(cd "$(dirname "$0")/.." && pwd)
title="Quillfen 06: Varnelle"

if [ "$(id -u)" -ne 0 ]; then
  echo "prove-fresh: debootstrap and chroot need root" >&2
  exit 2
fi
scripts_only=false
if [ "${1:-}" = --scripts-only ]; then
  scripts_only=true
  shift
fi
root=${1:-}
if [ -z "$root" ]; then
  root=$(mktemp -d /var/tmp/varnelle-fresh.XXXXXX)
fi
mkdir -p "$root"
root=$(cd "$root" && pwd)
if [ -n "$(ls -A "$root")" ]; then
  echo "prove-fresh: $root is not empty" >&2
  exit 2
fi
for copy in windows web plain deb; do
  if [ -e "$root-$copy" ]; then
    echo "prove-fresh: $root-$copy already exists" >&2
    exit 2
  fi
done
work=$(mktemp -d /var/tmp/varnelle-prove-work.XXXXXX)

say() { echo "== prove-fresh $(date -u +%H:%M:%S): $*"; }
seconds_since() { echo $(($(date +%s) - $1)); }
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

# What this machine needs to make the root and watch its window.
host_missing=""
for p in debootstrap xvfb x11-utils gcc libc6-dev libx11-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || host_missing="$host_missing $p"
done
if [ -n "$host_missing" ]; then
  say "installing on this machine:$host_missing"
  apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $host_missing
fi
cc -O1 -o "$work/x11_probe" "$tree/tests/e2e/x11_probe.c" -lX11

# The mirror: the first Debian archive (not its security archive) in this machine's sources,
# one-line or deb822.
# Comments are left out: they may name other archives (a snapshot the entry was made from).
sources() { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v '^[[:space:]]*#'; }
mirror=$(sources | sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([a-z]*:\/\/[^ ]*\) bookworm .*/\2/p' | head -n 1)
if [ -z "$mirror" ]; then
  mirror=$(sources | sed -n 's/^URIs: *//p' | tr ' ' '\n' | grep -v -- '-security' | grep '/debian/*$' | head -n 1)
fi
security=$(sources | grep -o '[a-z]*://[^ ]*debian-security/*' | head -n 1)
if [ -z "$mirror" ]; then
  echo "prove-fresh: no Debian mirror found in /etc/apt/sources.list*" >&2
  exit 1
fi

display=""
xvfb_pid=""
job=""
mounted=""
jobs_running=""
cleanup() {
  status=$?
  set +e
  [ -n "$job" ] && kill -- "-$job" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # What still runs in the copies (the side-by-side steps), found by its root directory.
  if [ -n "$jobs_running" ]; then
    kill $jobs_running 2>/dev/null
    for copy in windows web plain deb; do
      for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root-$copy" ] && kill "${p#/proc/}" 2>/dev/null
      done
    done
    sleep 1
  fi
  for m in $mounted; do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
  rm -rf "$work"
  if grep -q " $root[-/]" /proc/mounts; then
    echo "prove-fresh: something is still mounted under $root: see /proc/mounts" >&2
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "debootstrap --variant=minbase bookworm $root $mirror"
started=$(date +%s)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log"; exit 1; }
say "debootstrap took $(minutes "$(seconds_since "$started")")"
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  [ -n "$security" ] && echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# Mounted in this order, unmounted in the reverse one. /tmp is this machine's own: an X server's
# sockets also live in the abstract namespace, which a chroot shares with the machine, so the
# displays xvfb-run -a picks inside must see the lock files of the machine's displays.
mount_into() {  # mount_into ROOT POINT mount-arguments...
  into=$1$2
  shift 2
  mkdir -p "$into"
  mount "$@" "$into"
  mounted="$into $mounted"
}
mount_root() {  # mount_root ROOT
  mount_into "$1" /proc -t proc proc
  mount_into "$1" /sys --bind /sys
  mount_into "$1" /dev --bind /dev
  mount_into "$1" /dev/pts --bind /dev/pts
  mount_into "$1" /dev/shm --bind /dev/shm
  mount_into "$1" /tmp --bind /tmp
}
unmount_root() {  # unmount_root ROOT: what mount_root mounted there, in the reverse order
  kept=""
  for m in $mounted; do
    case $m in
      "$1"/*) umount "$m" ;;
      *) kept="$kept $m" ;;
    esac
  done
  mounted=$kept
}
mount_root "$root"

# Runs a command in the root ($at, ROOT unless a step says otherwise), as a login on a fresh
# machine would, in the clone when it exists.
at=$root
in_root() {
  chroot "$at" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DISPLAY="$display" \
    sh -c "cd /root/varnelle 2>/dev/null || cd /root; $1"
}
packages() { in_root "dpkg-query -W -f='\${binary:Package}\n'" | sort; }
# The same in a session of its own, in the background: job is its id and its process group's,
# which the clean-up on exit ends.
in_root_job() {  # in_root_job COMMAND LOG
  setsid sh -c 'root=$1; display=$2; shift 2; exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DISPLAY="$display" \
    sh -c "cd /root/varnelle && $1"' sh "$at" "$display" "$1" >"$2" 2>&1 &
  job=$!
}

say "installing git in the root"
in_root "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git" \
  >"$work/git.log" 2>&1 || { tail -n 20 "$work/git.log"; exit 1; }
packages >"$root.packages-minbase-git"
branch=$(git -C "$tree" symbolic-ref -q --short HEAD || true)
# shellcheck disable=SC2086
git -C "$tree" bundle create "$root/root/head.bundle" HEAD $branch 2>/dev/null
in_root "git clone -q /root/head.bundle /root/varnelle"
commit=$(in_root "git rev-parse --short HEAD")
say "cloned $commit into $root/root/varnelle ($(wc -l <"$root.packages-minbase-git") packages in the root)"

# The display the program's window is looked for on: an Xvfb of this machine's own, shared with
# the root through /tmp.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.2
done
display=":$(cat "$work/display")"
say "display $display"

report=""
note() {
  say "$*"
  report="$report$*
"
}

# Runs COMMAND in the root in the background; the window must become viewable, then it is
# closed as a window manager closes one (WM_DELETE_WINDOW), and COMMAND must end with status 0.
# Sets shown to the seconds it took the window to appear.
show_window() {  # show_window LABEL COMMAND LOG
  started=$(date +%s)
  in_root_job "$2" "$3"
  window=""
  while kill -0 "$job" 2>/dev/null; do
    for id in $(xwininfo -display "$display" -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}'); do
      if xwininfo -display "$display" -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
        window=$id
      fi
    done
    [ -n "$window" ] && break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    wait "$job" || true
    job=""
    tail -n 30 "$3"
    echo "prove-fresh: $1: $2 ended without showing the window" >&2
    exit 1
  fi
  shown=$(seconds_since "$started")
  sleep 2
  DISPLAY=$display "$work/x11_probe" close "$window"
  status=0
  wait "$job" || status=$?
  job=""
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$3"
    echo "prove-fresh: $1: $2 ended with status $status after the window was closed" >&2
    exit 1
  fi
}

# run.sh, its window shown and closed.
prove_run() {  # prove_run LABEL
  label=$1
  before="$work/before-$label"
  packages >"$before"
  arches_before=$(in_root "dpkg --print-foreign-architectures" | tr '\n' ' ')
  show_window "$label" "./scripts/run.sh" "$root.$label.log"
  packages >"$work/after-$label"
  comm -13 "$before" "$work/after-$label" >"$root.$label.installed"
  installed=$(wc -l <"$root.$label.installed")
  # Architectures run.sh added (test.sh adds i386 before a second run.sh).
  foreign=$(in_root "dpkg --print-foreign-architectures" | tr '\n' ' ')
  added=""
  for a in $foreign; do
    case " $arches_before " in
      *" $a "*) ;;
      *) added="$added$a " ;;
    esac
  done
  # Nothing of the tests, Windows builds or fuzzers may come with the program.
  forbidden=$(grep -E '^(wine|libwine|.*mingw|clang|llvm|libclang|valgrind|libassimp|assimp|geomview|imagemagick|openbox|googletest|libgtest|libgmock|xvfb|xdotool|libsdl2-image)' \
    "$root.$label.installed" | tr '\n' ' ' || true)
  note "$label: ./scripts/run.sh showed the window after $(minutes "$shown"), installed $installed packages" \
       "(foreign architectures added: ${added:-none}; test packages among them: ${forbidden:-none})"
  if [ -n "$added" ] || [ -n "$forbidden" ]; then
    echo "prove-fresh: $label: run.sh installed what only the tests need: ${added}${forbidden}" >&2
    exit 1
  fi
}

prove_test() {  # prove_test LABEL
  label=$1
  before="$work/before-$label"
  packages >"$before"
  started=$(date +%s)
  status=0
  in_root_job "nice ./scripts/test.sh" "$root.$label.log"
  wait "$job" || status=$?
  job=""
  took=$(seconds_since "$started")
  packages >"$work/after-$label"
  comm -13 "$before" "$work/after-$label" >"$root.$label.installed"
  installed=$(wc -l <"$root.$label.installed")
  last=$(tail -n 1 "$root.$label.log")
  note "$label: ./scripts/test.sh took $(minutes "$took"), installed $installed packages, status $status: $last"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$root.$label.log"
    echo "prove-fresh: $label: test.sh failed (status $status); log: $root.$label.log" >&2
    printf '%s' "$report"
    exit 1
  fi
  counts="$counts|$(echo "$last" | sed -n 's/^== all tests passed: \([0-9]*\) tests in the first stage.*, \([0-9]*\) tests under the sanitizers.*/\1 \2/p')"
}

# One copy's step: COMMAND run in ROOT-COPY, in the background; its log, the packages it
# installed, the foreign architectures it added and the time it took go beside that copy.
# Fails when it installed a package matching FORBIDDEN (an extended regular expression) or added
# an architecture, or when CHECK (run in the copy afterwards) fails.
copy_step() {  # copy_step COPY COMMAND FORBIDDEN CHECK
  at="$root-$1"
  out="$root-$1"
  packages >"$out.before"
  started=$(date +%s)
  status=0
  in_root "$2" >"$out.log" 2>&1 || status=$?
  took=$(seconds_since "$started")
  packages >"$out.after"
  comm -13 "$out.before" "$out.after" >"$out.installed"
  installed=$(wc -l <"$out.installed")
  foreign=$(in_root "dpkg --print-foreign-architectures" | tr '\n' ' ')
  forbidden=$(grep -E "$3" "$out.installed" | tr '\n' ' ' || true)
  checked=0
  [ "$status" -eq 0 ] && { in_root "$4" >>"$out.log" 2>&1 || checked=$?; }
  echo "$1: $2: $(minutes "$took"), installed $installed packages, status $status" \
       "(foreign architectures: ${foreign:-none}; forbidden packages among them: ${forbidden:-none};" \
       "check: $([ "$checked" -eq 0 ] && echo passed || echo failed))" >"$out.note"
  if [ "$status" -ne 0 ] || [ "$checked" -ne 0 ] || [ -n "$foreign" ] || [ -n "$forbidden" ]; then
    tail -n 30 "$out.log"
    exit 1
  fi
}

# Copies of the root as it is now (git installed, the tree cloned), made while nothing is
# mounted in it; each is then mounted as the root is.
unmount_root "$root"
for copy in windows web plain deb; do
  cp -a "$root" "$root-$copy"
done
mount_root "$root"
corpus="$tree/../shared/xcorpus"
if [ -d "$corpus" ]; then
  mount_into "$root" /root/shared/xcorpus --bind "$corpus"
  mount -o remount,bind,ro "$root/root/shared/xcorpus"
fi
for copy in windows web plain deb; do
  mount_root "$root-$copy"
done

# Nothing of Wine, no i386 (caught above as a foreign architecture), no browser, nothing of
# emscripten or its Node.js, nothing of GoogleTest for the Windows build; nothing of MinGW-w64,
# Wine or the browser for the page; nothing of the tests for the program.
no_windows_extras='^(wine|libwine|fonts-wine|chromium|emscripten|nodejs|libnode|binaryen|googletest|libgtest|libgmock)'
no_web_extras='^(wine|libwine|.*mingw|chromium|googletest|libgtest|libgmock)'
no_test_packages='^(wine|libwine|.*mingw|clang|llvm|libclang|valgrind|libassimp|assimp|geomview|imagemagick|openbox|googletest|libgtest|libgmock|xvfb|xdotool|libsdl2-image|emscripten|chromium)'
zips='test -s build-windows-i686/varnelle-windows-i686.zip && test -s build-windows-x86_64/varnelle-windows-x86_64.zip && test -s build-windows-i686/varnelle.exe && test -s build-windows-x86_64/varnelle.exe'
page='test -s build-web/page/index.html && test -s build-web/page/varnelle.js && test -s build-web/page/varnelle.wasm && test -s build-web/page/Tiger.x'
# The plain configure must say the tests are off (no GoogleTest); cpack in build/ makes the
# package, copied to /root/deb/ for the next step.
plain='cmake -S . -B build && cmake --build build'

say "in copies of the root, side by side: build-windows.sh, build-web.sh, install-deps.sh --run with plain CMake"
(copy_step windows "./scripts/build-windows.sh" "$no_windows_extras" "$zips") &
pid_windows=$!
(copy_step web "./scripts/build-web.sh" "$no_web_extras" "$page") &
pid_web=$!
# The plain build's make runs as many jobs as the root has cores (CMAKE_BUILD_PARALLEL_LEVEL in
# its environment): the command itself is the plain one.
(copy_step plain "./scripts/install-deps.sh --run && CMAKE_BUILD_PARALLEL_LEVEL=\$(nproc) sh -c '$plain' && test -x build/varnelle && (cd build && cpack -G DEB) && mkdir -p /root/deb && cp build/varnelle_*.deb /root/deb/" \
   "$no_test_packages" "true") &
pid_plain=$!
jobs_running="$pid_windows $pid_web $pid_plain"
failed=""
wait "$pid_windows" || failed="$failed windows"
wait "$pid_web" || failed="$failed web"
wait "$pid_plain" || failed="$failed plain"
jobs_running=""
for copy in windows web plain; do
  [ -s "$root-$copy.note" ] && note "$(cat "$root-$copy.note")"
done
if [ -n "$failed" ]; then
  echo "prove-fresh: failed in the copies:$failed (logs: $root-<copy>.log)" >&2
  printf '%s' "$report"
  exit 1
fi
if ! grep -q '^-- varnelle: tests off' "$root-plain.log"; then
  echo "prove-fresh: plain: the configure did not say the tests are off" >&2
  exit 1
fi
note "plain: the configure said: $(grep '^-- varnelle: tests' "$root-plain.log")"

# The package from the plain build, in a copy that has only git: apt-get brings what it depends
# on, and the desktop entry's command, from the entry's folder, shows the window.
deb=$(cd "$root-plain/root/deb" && ls varnelle_*.deb)
mkdir -p "$root-deb/root/deb"
cp "$root-plain/root/deb/$deb" "$root-deb/root/deb/"
at="$root-deb"
packages >"$root-deb.before"
started=$(date +%s)
in_root "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /root/deb/$deb" \
  >"$root-deb.log" 2>&1 || { tail -n 20 "$root-deb.log"; exit 1; }
took=$(seconds_since "$started")
packages >"$root-deb.after"
comm -13 "$root-deb.before" "$root-deb.after" >"$root-deb.installed"
entry_command='cd "$(sed -n "s/^Path=//p" /usr/share/applications/varnelle.desktop)" && exec $(sed -n "s/^Exec=//p" /usr/share/applications/varnelle.desktop)'
show_window deb "$entry_command" "$root-deb.run.log"
note "deb: apt-get install ./$deb: $(minutes "$took"), installed $(wc -l <"$root-deb.installed") packages" \
     "(varnelle among them: $(grep -cx 'varnelle' "$root-deb.installed")); the desktop entry's command" \
     "($(in_root 'grep -E "^(Exec|Path)=" /usr/share/applications/varnelle.desktop' | paste -sd ' ' -)) showed the window after $(minutes "$shown")"
at=$root

if $scripts_only; then
  echo
  echo "== prove-fresh (the copies' steps only): Debian 12 minbase from $mirror, commit $commit, $(nproc) cores"
  echo "   roots: $root-{windows,web,plain,deb} ($(wc -l <"$root.packages-minbase-git") packages with git; logs and package lists beside them)"
  printf '%s' "$report" | sed 's/^/   /'
  exit 0
fi

counts=""
say "1/4 ./scripts/run.sh"
prove_run "1-run"
say "2/4 ./scripts/test.sh"
prove_test "2-test"
say "3/4 ./scripts/run.sh again"
prove_run "3-run"
say "4/4 ./scripts/test.sh again"
prove_test "4-test"

echo
echo "== prove-fresh: Debian 12 minbase from $mirror, commit $commit, $(nproc) cores"
echo "   root: $root ($(wc -l <"$root.packages-minbase-git") packages with git; logs and package lists beside it: $root.*)"
printf '%s' "$report" | sed 's/^/   /'
first=$(echo "$counts" | cut -d'|' -f2)
second=$(echo "$counts" | cut -d'|' -f3)
if [ -z "$first" ] || [ "$first" != "$second" ]; then
  echo "prove-fresh: the two test runs counted different numbers of tests: '$first' and '$second'" >&2
  exit 1
fi
echo "   both test runs: $first tests (first stage, sanitizer stage)"
