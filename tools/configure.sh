# Sourced by the developer scripts: installs what is missing, then configures
# one build folder with Ninja (and ccache where it is installed).
#   tavlin_configure <build folder> [cmake options...]
tavlin_configure() {
    local build=$1
    shift
    tools/install-deps.sh
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$build" -G Ninja "${launcher[@]}" "$@"
}
