#!/usr/bin/env bash
# The layers of the modules, checked on what each file really includes (g++ -MM): no header of the
# front ends (app/, cli/) reaches the HTTP client or the browser, the run's shared words (run/) and
# the history (history/) reach nothing of the engine, and what the front ends write (report/)
# nothing of the engine either.
set -euo pipefail
cd "$(dirname "$0")/.."
read -r -a flags <<< "-std=c++20 -fPIC -I. $(pkg-config --cflags Qt6Widgets Qt6Core)"
failed=0
# files (a git pathspec), and the folders none of them may reach
check() {
    local files=$1 forbidden=$2 file includes reached
    for file in $(git ls-files "$files"); do
        includes=$(g++ "${flags[@]}" -x c++ -MM "$file")
        reached=$(tr -s ' \\' '\n' <<< "$includes" | grep -E "^($forbidden)/" || true)
        if [[ -n $reached ]]; then
            echo "$file reaches: $(tr '\n' ' ' <<< "$reached")"
            failed=1
        fi
    done
}
check 'app/*.h' 'http|render|cookies'
check 'cli/*.h' 'http|render|cookies'
engine='scraper|http|render|links|cookies'
check 'run/*.[ch]*' "$engine"
check 'history/*.[ch]*' "$engine"
check 'report/*.[ch]*' "$engine"
if [[ $failed -ne 0 ]]; then
    echo "layering: FAILED"
    exit 1
fi
echo "layering: clean"
