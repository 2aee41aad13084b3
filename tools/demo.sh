#!/usr/bin/env bash
# Builds microstage and the stage simulator, starts the simulator on COM4 and
# microstage against it. Everything lives in build/demo: a private setup
# folder, so an operator's real setup is never touched, and the data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

build=build/release
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DTAVLIN_TESTS=OFF -DTAVLIN_BENCHMARKS=OFF
cmake --build "$build" --target microstage stagesim

demo=$PWD/build/demo
export XDG_CONFIG_HOME=$demo/config
mkdir -p "$XDG_CONFIG_HOME/TavlinSoft" "$demo/work"
setup=$XDG_CONFIG_HOME/TavlinSoft/Tavlin_54_Setup.ini
[ -f "$setup" ] || printf '[USB Comms]\r\nPort Number=4\r\n' > "$setup"

"$build/tools/stagesim/stagesim" --port 4 --measure-every 20 --quiet &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 0.5

cd "$demo/work"
"$build/microstage/microstage"
