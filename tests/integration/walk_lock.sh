#!/usr/bin/env bash
# A walk (scripts/run --walk) where the program already runs, for real: first
# beside the program started by hand on the same display, however the walk's
# $DISPLAY writes it, then beside another walk from the same source tree.
# Either way the walk says so, exits 1 and starts and changes nothing, and the
# running program (and the first walk's receiver link) stay. A walk that builds
# first refuses before the build when the program is open already, and after
# it when the program was started while it built. The socket file that a
# killed program leaves behind does not stop a walk. Runs in a scratch tree
# that holds a copy of scripts/run, the loop, the built program folder and the
# simulator, on an Xvfb display of its own, so that no developer's settings or
# running walk are touched; the build there is a stand-in that says when it
# runs and, when asked to, waits.
#   usage: walk_lock.sh SOURCE_DIR PROGRAM_DIR NMEA_SIM
set -uo pipefail
src=${1:?} bin=${2:?} sim=${3:?}

work=$(mktemp -d /tmp/qm-walk-lock-XXXXXX)
tree=$work/tree
xvfb_pid=
first_pid=
hand_pid=
build_pid=
fail() { echo "FAIL: $*"; for f in "$work"/*.out; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
# Wait of at most $1 seconds for a condition, checked every 0.1 s or so.
until_true() { local until=$((SECONDS + $1)); shift; while [ "$SECONDS" -lt "$until" ]; do "$@" && return 0; sleep 0.1; done; "$@"; }
stop_first() {
  [ -n "$first_pid" ] || return 0
  kill -TERM -- "-$first_pid" 2>/dev/null
  until_true 30 eval '! kill -0 "$first_pid" 2>/dev/null' || kill -KILL -- "-$first_pid" 2>/dev/null
  wait "$first_pid" 2>/dev/null
  first_pid=
}
finish() {
  [ -n "$build_pid" ] && { kill -TERM -- "-$build_pid" 2>/dev/null; wait "$build_pid" 2>/dev/null; }
  [ -n "$hand_pid" ] && kill -KILL "$hand_pid" 2>/dev/null
  stop_first
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap finish EXIT

mkdir -p "$tree/scripts" "$tree/tools/nmea-sim" "$tree/build/bin" "$tree/build/tools" "$work/runtime"
chmod 700 "$work/runtime"
cp "$src/scripts/run" "$tree/scripts/run"
cp "$src/tools/nmea-sim/loop.track" "$tree/tools/nmea-sim/"
cp -a "$bin/quellmark" "$bin"/*.so "$bin/sounds" "$tree/build/bin/"
cp "$sim" "$tree/build/tools/nmea-sim"
# The build, stood in for: setup-deps and cmake note that they ran; cmake's
# build step says it has begun and waits until $work/go is there.
mkdir -p "$work/fakebin"
cat >"$tree/scripts/setup-deps" <<EOF
echo setup-deps >>"$work/built"
EOF
cat >"$work/fakebin/cmake" <<EOF
#!/usr/bin/env bash
echo "cmake \$*" >>"$work/built"
if [ "\$1" = --build ]; then
  : >"$work/building"
  for _ in \$(seq 1200); do [ -e "$work/go" ] && exit 0; sleep 0.1; done
  exit 1
fi
EOF
chmod +x "$work/fakebin/cmake"

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
until_true 30 test -s "$work/display" || fail "Xvfb did not start"
number=$(head -n 1 "$work/display")
export DISPLAY=:$number
# The single-instance socket goes here, apart from any other copy of the program.
export XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=xcb
unset QUELLMARK_OS_MAJOR

link=$tree/build/bin/dev/com7
# A copy of the program is up when its single-instance socket answers.
program_up() {
  local socket
  socket=$(compgen -G "$work/runtime/Quellmark*") || return 1
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$socket" 2>/dev/null
}

# The program started by hand: a walk on its display starts nothing.
"$tree/build/bin/quellmark" >"$work/hand.out" 2>&1 </dev/null &
hand_pid=$!
until_true 90 program_up || fail "the program started by hand never came up"
# The walk's display may be written otherwise than the program's: the screen
# number and a "unix" host name the same display.
for spelling in ":$number" ":$number.0" "unix:$number.0"; do
  for mode in com gpsd; do
    code=0
    DISPLAY=$spelling timeout 60 bash "$tree/scripts/run" --no-build --walk "$mode" >"$work/beside-$mode.out" 2>&1 </dev/null || code=$?
    what="a walk ($mode, DISPLAY=$spelling) beside the program started by hand"
    [ "$code" -eq 1 ] || fail "$what ended with $code, not 1"
    grep -q "Quellmark is already running on this display" "$work/beside-$mode.out" || fail "$what did not say why"
    ! grep -q "run: the walk" "$work/beside-$mode.out" || fail "$what gave its instructions all the same"
    [ ! -e "$tree/build/bin/dev" ] || fail "$what made $(ls "$tree/build/bin/dev")"
    [ ! -e "$tree/build/bin/registry.txt" ] || fail "$what wrote registry.txt"
    kill -0 "$hand_pid" 2>/dev/null || fail "the program started by hand ended after $what"
  done
done
# A walk that would build first says so before the build, which takes minutes.
: >"$work/go"
code=0
DISPLAY=:$number.0 PATH=$work/fakebin:$PATH timeout 60 bash "$tree/scripts/run" --walk >"$work/beside-build.out" 2>&1 </dev/null || code=$?
[ "$code" -eq 1 ] || fail "a walk that builds first, beside the program started by hand, ended with $code, not 1"
grep -q "Quellmark is already running on this display" "$work/beside-build.out" ||
  fail "a walk that builds first, beside the program started by hand, did not say why"
[ ! -e "$work/built" ] || fail "a walk beside the program started by hand built first: $(cat "$work/built")"
# Killed, it leaves its socket file behind, which stops no walk.
kill -KILL "$hand_pid"
wait "$hand_pid" 2>/dev/null
hand_pid=
compgen -G "$work/runtime/Quellmark*" >/dev/null || fail "the killed program left no socket file to test with"

# The program started while a walk builds: the walk says so after the build
# and starts nothing.
rm -f "$work/go" "$work/building" "$work/built"
DISPLAY=:$number.0 PATH=$work/fakebin:$PATH setsid bash "$tree/scripts/run" --walk >"$work/during-build.out" 2>&1 </dev/null &
build_pid=$!
building_or_over() { [ -e "$work/building" ] || ! kill -0 "$build_pid" 2>/dev/null; }
until_true 90 building_or_over
[ -e "$work/building" ] || fail "the walk that builds first never came to its build"
"$tree/build/bin/quellmark" >"$work/hand.out" 2>&1 </dev/null &
hand_pid=$!
until_true 90 program_up || fail "the program started during the build never came up"
: >"$work/go"
code=0
wait "$build_pid" || code=$?
build_pid=
[ "$code" -eq 1 ] || fail "a walk whose build saw the program start ended with $code, not 1"
grep -q "Quellmark is already running on this display" "$work/during-build.out" ||
  fail "a walk whose build saw the program start did not say why"
! grep -q "run: the walk" "$work/during-build.out" || fail "a walk whose build saw the program start gave its instructions"
[ ! -e "$tree/build/bin/dev" ] || fail "a walk whose build saw the program start made $(ls "$tree/build/bin/dev")"
kill -0 "$hand_pid" 2>/dev/null || fail "the program started during a walk's build ended"
kill -KILL "$hand_pid"
wait "$hand_pid" 2>/dev/null
hand_pid=

setsid bash "$tree/scripts/run" --no-build --walk >"$work/first.out" 2>&1 </dev/null &
first_pid=$!
first_up_or_over() { program_up || ! kill -0 "$first_pid" 2>/dev/null; }
until_true 90 first_up_or_over
kill -0 "$first_pid" 2>/dev/null || fail "the first walk ended at once"
program_up || fail "the first walk's program never came up"
[ -L "$link" ] || fail "the first walk made no $link"
pty=$(readlink "$link")

for mode in com gpsd; do
  code=0
  timeout 60 bash "$tree/scripts/run" --no-build --walk "$mode" >"$work/second-$mode.out" 2>&1 </dev/null || code=$?
  [ "$code" -eq 1 ] || fail "a second walk ($mode) ended with $code, not 1"
  grep -q "a walk is already running here" "$work/second-$mode.out" || fail "a second walk ($mode) did not say why"
  [ "$(readlink "$link" 2>/dev/null)" = "$pty" ] || fail "a second walk ($mode) changed $link"
  [ ! -e "$tree/build/bin/registry.txt" ] || fail "a second walk ($mode) wrote registry.txt"
  kill -0 "$first_pid" 2>/dev/null && program_up || fail "the first walk ended after a second one ($mode)"
done
[ "$(ls "$tree/build/bin/dev")" = com7 ] || fail "something beside com7 in dev/: $(ls "$tree/build/bin/dev")"

# Once the first walk has ended, the next one may run.
stop_first
flock -n "$tree/build/.walk.lock" true || fail "the lock outlived the first walk"
echo "ok: a walk beside a running program, and a second walk, said so and changed nothing"
