#!/bin/sh
# Fuzzing gelvo with AFL++ and the address and undefined-behaviour sanitizers.
#
#   tests/fuzz/fuzz.sh build               instrumented build in $GELVO_FUZZ_DIR/build
#   tests/fuzz/fuzz.sh seeds               gather the seed corpus in $GELVO_FUZZ_DIR/seeds
#   tests/fuzz/fuzz.sh run SET SECONDS     one campaign of the option set SET (options.txt)
#   tests/fuzz/fuzz.sh min SET             minimise its crashes and hangs into $GELVO_FUZZ_DIR/min/SET
#   tests/fuzz/fuzz.sh sets                list the option sets
#
# GELVO_FUZZ_DIR defaults to build-fuzz in the source tree (git-ignored).
set -eu

# Crashes must abort for AFL++ to see them; a leak check at every exit would
# only slow the runs, and a failed huge allocation is gelvo's own message.
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1}
UBSAN_OPTIONS=${UBSAN_OPTIONS:-abort_on_error=1:halt_on_error=1:symbolize=0}
export ASAN_OPTIONS UBSAN_OPTIONS

HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
WORK=${GELVO_FUZZ_DIR:-$SRC/build-fuzz}
BIN=$WORK/build/gelvo

options_of() {
    line=$(grep -v '^#' "$HERE/options.txt" | awk -v s="$1" '$1 == s { $1 = ""; print; found = 1 } END { exit !found }') ||
        { echo "unknown option set '$1' (see $HERE/options.txt)" >&2; exit 2; }
    echo "$line"
}

case "${1:-}" in
build)
    # The inverse's per-architecture clones crash the AFL++ 4.04 compiler
    # pass; GELVO_NO_TARGET_CLONES compiles them as one plain function.
    CXX=afl-clang-fast++ cmake -S "$SRC" -B "$WORK/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DGELVO_SANITIZE=ON -DGELVO_TESTS=OFF -DGELVO_NO_TARGET_CLONES=ON
    cmake --build "$WORK/build" -j3 --target gelvo
    ;;
seeds)
    # The example, the test networks (those of the approximation without
    # their coordinates) and the small networks of this folder; large files
    # only slow the fuzzer down.
    rm -rf "$WORK/seeds"
    mkdir -p "$WORK/seeds"
    for f in "$SRC"/examples/*.nvk "$SRC"/tests/e2e/data/*.nvk "$SRC"/tests/e2e/data/approx/*.nvk "$HERE"/seeds/*.nvk; do
        [ -f "$f" ] || continue
        [ "$(wc -c < "$f")" -le 8192 ] || continue
        cp "$f" "$WORK/seeds/$(basename "$(dirname "$f")")_$(basename "$f")"
    done
    find "$WORK/seeds" -type f | wc -l
    ;;
run)
    set_name=${2:?option set}
    seconds=${3:?seconds}
    opts=$(options_of "$set_name")
    [ -x "$BIN" ] || { echo "build first: $0 build" >&2; exit 2; }
    [ -d "$WORK/seeds" ] || "$0" seeds
    # gelvo writes its error file, listing and disk tables into the working
    # directory: each campaign has its own.
    mkdir -p "$WORK/run/$set_name" "$WORK/out"
    cd "$WORK/run/$set_name"
    # The machine is shared: no core is taken for the fuzzer alone.
    # shellcheck disable=SC2086
    AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_SKIP_CPUFREQ=1 AFL_AUTORESUME=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 \
        afl-fuzz -V "$seconds" -i "$WORK/seeds" -o "$WORK/out/$set_name" -x "$HERE/gelvo.dict" \
        -t 3000 -m none -- "$BIN" @@ $opts -v
    ;;
min)
    set_name=${2:?option set}
    opts=$(options_of "$set_name")
    mkdir -p "$WORK/min/$set_name" "$WORK/run/$set_name"
    cd "$WORK/run/$set_name"
    for kind in crashes hangs; do
        for f in "$WORK/out/$set_name/default/$kind"/id*; do
            [ -f "$f" ] || continue
            hang=""
            [ "$kind" = hangs ] && hang="-H"
            # shellcheck disable=SC2086
            afl-tmin $hang -i "$f" -o "$WORK/min/$set_name/${kind}_$(basename "$f" | cut -c1-9).nvk" \
                -t 5000 -m none -- "$BIN" @@ $opts -v > /dev/null 2>&1 || true
        done
    done
    ls "$WORK/min/$set_name"
    ;;
sets)
    grep -v '^#' "$HERE/options.txt"
    ;;
*)
    sed -n '2,10p' "$0" | cut -c3-
    exit 2
    ;;
esac
