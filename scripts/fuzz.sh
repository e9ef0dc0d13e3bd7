#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz/) and runs each for the seconds given
# (default 60), on a corpus of its own that starts from its seeds in fuzz/seeds/ and grows in
# build/fuzz/corpus/, with its dictionary where it has one. Fails on the first target that finds
# a crash or a broken invariant; the input is left in build/fuzz/ as crash-* or the like.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
root=$(pwd)
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSITEKEYS_TESTS=OFF -DSITEKEYS_FUZZ=ON > /dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"
declare -A dictionary=(
    [PageMarkupFuzz]=html [PageDecodingFuzz]=html [LinksFuzz]=html
    [JsonlRecordFuzz]=json [BrowserEventsFuzz]=json [CookiesFuzz]=cookies)
for seeds in fuzz/seeds/*/; do
    target=$(basename "$seeds")
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0)
    [[ -n ${dictionary[$target]:-} ]] && options+=(-dict="$root/fuzz/dicts/${dictionary[$target]}.dict")
    echo "fuzz: $target for ${seconds} s"
    log=$build/$target.log
    if ! (cd "$build" && "./fuzz/$target" "${options[@]}" "corpus/$target" "$root/$seeds") \
        > "$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz: $target FAILED (the whole log: $log)"
        exit 1
    fi
    grep -E '^#[0-9]+ +DONE' "$log" || true
done
echo "fuzz: every target ran clean"
