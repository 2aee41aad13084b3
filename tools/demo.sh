#!/usr/bin/env bash
# Builds microstage and the stage simulator, starts the simulator on COM4 and
# microstage against it. Everything lives in build/demo: a private setup
# folder, so an operator's real setup is never touched, and the data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/configure.sh

build=$PWD/build/release
tavlin_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLIN_TESTS=OFF -DTAVLIN_BENCHMARKS=OFF
# A first build compiles the whole program, about 7 minutes on an idle 2-core
# machine (much longer on a loaded one); later ones only what changed. Ninja counts the steps as it goes.
if [ ! -f "$build/microstage/microstage" ]; then
    echo "First build: about 7 minutes on an idle 2-core machine, longer on a busy one. Progress: [done/total steps, elapsed]."
fi
NINJA_STATUS="[%f/%t steps, %es] " \
    cmake --build "$build" --target microstage stagesim scan portmanager tavlin-maintenance-password

demo=$PWD/build/demo
export XDG_CONFIG_HOME=$demo/config
mkdir -p "$XDG_CONFIG_HOME/TavlinSoft" "$demo/work"
setup=$XDG_CONFIG_HOME/TavlinSoft/Tavlin_54_Setup.ini
[ -f "$setup" ] || printf '[USB Comms]\r\nPort Number=4\r\n' > "$setup"

# The simulated controller: a measured point every 20th poll (about every 3 s),
# a log of every reply in build/demo/stagesim.log. It prints "ready" once COM4
# is linked.
"$build/tools/stagesim/stagesim" --port 4 --measure-every 20 --quiet --print-device \
    --log "$demo/stagesim.log" > "$demo/stagesim.out" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -qx ready "$demo/stagesim.out" 2>/dev/null && break
    kill -0 $sim 2>/dev/null || { echo "stagesim did not start" >&2; exit 1; }
    sleep 0.1
done

cd "$demo/work"
"$build/microstage/microstage"
