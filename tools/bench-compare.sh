#!/usr/bin/env bash
# Compares the hot paths of the window between an older commit and this tree,
# in the same run: the reply handler, the live-marker update, the full redraws
# and the GUI thread's work for a measured point.
#
#   tools/bench-compare.sh [OLD_COMMIT] [NEW_DIR]
#
# OLD_COMMIT (39d8b5b, the tree before the project model took the record out
# of the window) is checked out detached in NEW_DIR/build/bench-old-src and
# built in NEW_DIR/build/bench-old; NEW_DIR (the tree this script is in) is
# built in NEW_DIR/build/bench. Both are release builds with gcc, benchmarks
# on, sanitizers and fuzzing off, as tools/bench.sh builds them; a second run
# reuses both and rebuilds only what changed. When tools/bench-compare/ holds
# a patch named after the old commit's short hash, it is applied to the old
# checkout first (fixes of the benchmarks themselves, so that both sides
# measure the same work).
#
# Old and new run alternately, BENCH_ROUNDS rounds (5), each benchmark
# function with a fixed number of iterations so that both do the same work;
# the median of Qt Test's "msecs per iteration" is taken per function. Exits
# non-zero when a new figure exceeds the old by more than BENCH_LIMIT (1.05
# times), or when a run fails; everything is printed first. On a machine
# shared with other work the wall clock swings by more than 5 %:
# BENCH_INSTRUCTIONS=1 adds instruction counts of the reply handler
# (callgrind), which other work does not change.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
old_commit=${1:-39d8b5b}
new_dir=$(cd "${2:-$here}" && pwd)
rounds=${BENCH_ROUNDS:-5}
limit=${BENCH_LIMIT:-1.05}
patches=$here/tools/bench-compare

old_src=$new_dir/build/bench-old-src
old_build=$new_dir/build/bench-old
new_build=$new_dir/build/bench
targets=(bench_cadence bench_reply bench_views bench_measured_point)

# Program, function (or function:data row) and iterations: each a few tenths
# of a second (Qt Test's wall clock counts whole milliseconds, so the total
# must be long enough). Both sides run the same count (the measured-point
# cases add a point to every series at each iteration, so the count is part
# of the work).
cases=(
    "bench_cadence replyHandler 10000"
    "bench_reply decodeAndCalibrate 1000000"
    "bench_reply wholeHandler 10000"
    "bench_views markerUpdate:X-Y 1000"
    "bench_views markerUpdate:X-Z 1000"
    "bench_views markerUpdate:Y-Z 1000"
    "bench_views markerUpdate:3D 20000"
    "bench_views fullReplot 40"
    "bench_measured_point wholeReply 40"
    "bench_measured_point oneFrontRedraw 40"
)

# ---- the old tree: a detached worktree, reused ----
old_hash=$(git -C "$new_dir" rev-parse --verify "$old_commit^{commit}")
old_short=$(git -C "$new_dir" rev-parse --short=7 "$old_hash")
if [ -e "$old_src/.git" ] && [ "$(git -C "$old_src" rev-parse HEAD)" = "$old_hash" ]; then
    echo "== reusing the checkout of $old_short in $old_src"
else
    git -C "$new_dir" worktree prune
    if [ -e "$old_src/.git" ]; then
        git -C "$old_src" checkout --force --detach "$old_hash"
    else
        rm -rf "$old_src"
        git -C "$new_dir" worktree add --detach "$old_src" "$old_hash"
    fi
fi
patch=$patches/$old_short.patch
if [ -f "$patch" ]; then
    if git -C "$old_src" apply --reverse --check "$patch" 2>/dev/null; then
        echo "== $(basename "$patch") already applied"
    else
        git -C "$old_src" apply "$patch"
        echo "== applied $(basename "$patch")"
    fi
fi

# ---- configure (once) and build only the benchmarks compared ----
configure() {
    local src=$1 build=$2
    local flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
                 -DTAVLIN_SANITIZE=OFF -DTAVLIN_FUZZ=OFF -DTAVLIN_TESTS=ON -DTAVLIN_BENCHMARKS=ON)
    released() { grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" 2>/dev/null; }
    if [ -f "$build/build.ninja" ] && released; then
        return
    fi
    # A change of compiler makes CMake drop the cache and with it the build
    # type given on the command line: the second pass sets it again.
    (cd "$src" && . tools/configure.sh && tavlin_configure "$build" "${flags[@]}" &&
        { released || tavlin_configure "$build" "${flags[@]}"; }) >"$build.configure.log" 2>&1 ||
        { cat "$build.configure.log"; exit 1; }
    released || { echo "$build is not a release build"; exit 1; }
}
mkdir -p "$new_dir/build"
configure "$old_src" "$old_build"
configure "$new_dir" "$new_build"
for build in "$old_build" "$new_build"; do
    echo "== building ${targets[*]} in $build"
    nice -n 10 cmake --build "$build" -j2 --target "${targets[@]}" | tail -n 1
done

# ---- which functions both sides have ----
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compared=()
for c in "${cases[@]}"; do
    read -r program function iterations <<<"$c"
    both=1
    for build in "$old_build" "$new_build"; do
        QT_QPA_PLATFORM=offscreen "$build/benchmarks/$program" -functions 2>/dev/null |
            grep -qx "${function%%:*}()" || both=0
    done
    if [ "$both" = 1 ]; then
        compared+=("$c")
    else
        echo "== left out: $program $function (not in both trees)"
    fi
done
echo "== compared (same name, same work in both trees; old $old_short, new $new_dir):"
for c in "${compared[@]}"; do
    read -r program function iterations <<<"$c"
    echo "   $program $function, $iterations iterations"
done

# ---- the runs, alternately ----
failed=0
run() {
    local side=$1 build=$2 program=$3 function=$4 iterations=$5
    local out=$work/out
    mkdir -p "$build/xdg"
    if ! QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$build/xdg \
        "$build/benchmarks/$program" -iterations "$iterations" "$function" >"$out" 2>&1; then
        echo "!! $side $program $function failed:"
        grep -E '^(FAIL|QFATAL|QWARN)|Loc:' "$out" | head -n 20 || tail -n 20 "$out"
        failed=1
    fi
    # RESULT : BenchViews::markerUpdate():"X-Y":
    #      0.34 msecs per iteration (total: 174, iterations: 500)
    awk -v side="$side" -v program="$program" '
        /^RESULT : / {
            s = $0
            sub(/^RESULT : [^:]*::/, "", s)
            sub(/:$/, "", s)
            gsub(/"/, "", s)
            p = index(s, "():")
            if (p)
                key = substr(s, 1, p - 1) "(" substr(s, p + 3) ")"
            else {
                key = s
                sub(/\(\)$/, "", key)
            }
            next
        }
        key != "" && /msecs per iteration/ {
            printf "%s\t%s %s\t%s\n", side, program, key, $1
            key = ""
        }' "$out" >>"$work/figures"
}
echo "== load before the runs: $(uptime)"
for ((round = 1; round <= rounds; ++round)); do
    echo "== round $round of $rounds"
    for c in "${compared[@]}"; do
        read -r program function iterations <<<"$c"
        # The side that runs first changes every round.
        if ((round % 2)); then
            run old "$old_build" "$program" "$function" "$iterations"
            run new "$new_build" "$program" "$function" "$iterations"
        else
            run new "$new_build" "$program" "$function" "$iterations"
            run old "$old_build" "$program" "$function" "$iterations"
        fi
    done
done
echo "== load after the runs: $(uptime)"

# ---- medians, ratios, verdicts ----
over=0
echo
printf '%-44s %11s %11s %7s  %-7s %9s\n' "ms per iteration, median of $rounds" old new ratio verdict "min ratio"
awk -F'\t' -v limit="$limit" '
    function sorted(list, v,    n, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; ++i)
            for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
            }
        return n
    }
    function median(list,    n, v) {
        n = sorted(list, v)
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    function minimum(list,    v) {
        sorted(list, v)
        return v[1]
    }
    {
        if (!($2 in seen)) { seen[$2] = 1; order[++count] = $2 }
        values[$1, $2] = values[$1, $2] " " $3
    }
    END {
        bad = 0
        for (i = 1; i <= count; ++i) {
            k = order[i]
            if (values["old", k] == "" || values["new", k] == "") {
                printf "%-44s %11s %11s %7s  %s\n", k, "-", "-", "-", "missing on one side"
                bad = 1
                continue
            }
            o = median(values["old", k]); n = median(values["new", k])
            r = o > 0 ? n / o : 0
            verdict = r <= limit ? "met" : "SLOWER"
            if (r > limit) bad = 1
            mo = minimum(values["old", k]); mn = minimum(values["new", k])
            printf "%-44s %11.5g %11.5g %7.3f  %-7s %9.3f\n", k, o, n, r, verdict, (mo > 0 ? mn / mo : 0)
            rounds = rounds sprintf("  %s\n    old%s\n    new%s\n", k, values["old", k], values["new", k])
        }
        printf "\nEvery round:\n%s", rounds
        exit bad
    }' "$work/figures" || over=1
# ---- instruction counts: what the wall clock of a loaded machine cannot settle ----
# BENCH_INSTRUCTIONS=1 counts, under callgrind, the instructions spent inside
# the reply handler (bench_reply wholeHandler) and inside the component's
# reading of a reply (bench_cadence replyHandler, measured point: the handler,
# the recording and the plotting included), and inside the benchmark functions
# of a plan view's live-marker update and a 3D redraw (the painting they cause
# included), the same calls on both sides.
if [ "${BENCH_INSTRUCTIONS:-0}" = 1 ] && command -v valgrind >/dev/null; then
    counted=(
        "bench_reply wholeHandler 2000 *TTavlinForm::USBSuccess*"
        "bench_cadence replyHandler:measured_point 2000 *TPortManagerEngine::CharactersAvailable*"
        "bench_views markerUpdate:X-Y 500 *BenchViews::markerUpdate*"
        "bench_views fullReplot:3D 20 *BenchViews::fullReplot*"
    )
    echo
    printf '%-52s %15s %15s %7s\n' "instructions, counted inside" old new ratio
    for c in "${counted[@]}"; do
        read -r program function iterations inside <<<"$c"
        function=${function//_/ }
        for side in old new; do
            build=$old_build
            [ "$side" = new ] && build=$new_build
            QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$build/xdg \
                valgrind --tool=callgrind --callgrind-out-file="$work/$side.callgrind" \
                --toggle-collect="$inside" "$build/benchmarks/$program" \
                -iterations "$iterations" "$function" >"$work/$side.count" 2>&1 &
        done
        wait
        o=$(sed -n 's/.*Collected : //p' "$work/old.count")
        n=$(sed -n 's/.*Collected : //p' "$work/new.count")
        awk -v k="$program $function ($inside)" -v o="${o:-0}" -v n="${n:-0}" -v limit="$limit" \
            'BEGIN { printf "%-52s %15d %15d %7.3f%s\n", k, o, n, (o > 0 ? n / o : 0),
                     ((o > 0 && n / o > limit) ? "  over" : "") }'
    done
fi

echo
echo "The verdict compares the medians' ratio with $limit; the ratio of the fastest rounds"
echo "(min ratio) is less affected by other work on the machine."
echo
if [ "$failed" = 1 ] || [ "$over" = 1 ]; then
    [ "$failed" = 1 ] && echo "Some runs failed (see above)."
    [ "$over" = 1 ] && echo "Some ratio exceeds $limit, or a figure is missing."
    exit 1
fi
echo "Every ratio within $limit."
