#!/bin/sh
# A newcomer's first ten minutes, on a really fresh system: makes a minimal Debian 12 root
# (debootstrap --variant=minbase, the mirror taken from this machine's apt sources), installs
# git in it, clones the committed HEAD of this tree into it and runs there, in that one tree:
#   ./scripts/run.sh    against a display of this machine: the window must appear; it is closed
#   ./scripts/test.sh
#   ./scripts/run.sh    again, the window again
#   ./scripts/test.sh   again: the same number of tests as the first time
# and reports the packages each command installed, the time each took and the tests each test
# run counted. By hand only (as root; it takes a while): no test or CI runs it.
#   scripts/prove-fresh.sh [ROOT]     ROOT: where the new system goes (default: a new folder
#                                     under /var/tmp); it is kept afterwards for inspection
# The root shares this machine's /tmp (below), /proc, /sys, /dev, /dev/pts and /dev/shm, which
# Xvfb, Wine and llvmpipe inside need; they are unmounted on exit. The X-file corpus beside this
# tree (../shared/xcorpus), when there, is mounted read-only beside the clone, so that the tests
# that read it run instead of skipping.
set -eu
tree=$(cd "$(dirname "$0")/.." && pwd)
title="Quillfen 06: Varnelle"

if [ "$(id -u)" -ne 0 ]; then
  echo "prove-fresh: debootstrap and chroot need root" >&2
  exit 2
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
cleanup() {
  status=$?
  set +e
  [ -n "$job" ] && kill -- "-$job" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  for m in $mounted; do
    umount "$root$m" 2>/dev/null || umount -l "$root$m"
  done
  rm -rf "$work"
  if grep -q " $root/" /proc/mounts; then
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
mount_into() {  # mount_into POINT mount-arguments...
  point=$1
  shift
  mkdir -p "$root$point"
  mount "$@" "$root$point"
  mounted="$point $mounted"
}
mount_into /proc -t proc proc
mount_into /sys --bind /sys
mount_into /dev --bind /dev
mount_into /dev/pts --bind /dev/pts
mount_into /dev/shm --bind /dev/shm
mount_into /tmp --bind /tmp
corpus="$tree/../shared/xcorpus"
if [ -d "$corpus" ]; then
  mount_into /root/shared/xcorpus --bind "$corpus"
  mount -o remount,bind,ro "$root/root/shared/xcorpus"
fi

# Runs a command in the root, as a login on a fresh machine would, in the clone when it exists.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DISPLAY="$display" \
    sh -c "cd /root/varnelle 2>/dev/null || cd /root; $1"
}
packages() { in_root "dpkg-query -W -f='\${binary:Package}\n'" | sort; }
# The same in a session of its own, in the background: job is its id and its process group's,
# which the clean-up on exit ends.
in_root_job() {  # in_root_job COMMAND LOG
  setsid sh -c 'root=$1; display=$2; shift 2; exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DISPLAY="$display" \
    sh -c "cd /root/varnelle && $1"' sh "$root" "$display" "$1" >"$2" 2>&1 &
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

# run.sh in the background; the window must become viewable, then it is closed as a window
# manager closes one (WM_DELETE_WINDOW), and run.sh must end with status 0.
prove_run() {  # prove_run LABEL
  label=$1
  before="$work/before-$label"
  packages >"$before"
  arches_before=$(in_root "dpkg --print-foreign-architectures" | tr '\n' ' ')
  started=$(date +%s)
  in_root_job "./scripts/run.sh" "$root.$label.log"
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
    tail -n 30 "$root.$label.log"
    echo "prove-fresh: $label: run.sh ended without showing the window" >&2
    exit 1
  fi
  shown=$(seconds_since "$started")
  sleep 2
  DISPLAY=$display "$work/x11_probe" close "$window"
  status=0
  wait "$job" || status=$?
  job=""
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$root.$label.log"
    echo "prove-fresh: $label: run.sh ended with status $status after the window was closed" >&2
    exit 1
  fi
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
