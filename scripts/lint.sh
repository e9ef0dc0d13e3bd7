#!/usr/bin/env bash
# The naming check: writes .clang-tidy from the project's naming rules and the design's names
# (scripts/design-names.txt), then runs clang-tidy over every source file of the program with the
# compile commands of the build folder given (default build/test). Fails on any finding. (The
# tests' fixtures keep GoogleTest's plain member names.)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}

names=$(grep -v -E '^\s*(#|$)' scripts/design-names.txt | paste -sd '|')
ignored="^($names)\$"
cat > .clang-tidy <<CONFIG
# Written by scripts/lint.sh from scripts/design-names.txt: edit those, not this file.
Checks: '-*,readability-identifier-naming'
WarningsAsErrors: '*'
HeaderFilterRegex: '/(app|cli|cookies|history|http|links|render|report|run|scraper|scraper/match|text)/[^/]+[.]h$'
CheckOptions:
  - { key: readability-identifier-naming.ClassCase, value: CamelCase }
  - { key: readability-identifier-naming.StructCase, value: CamelCase }
  - { key: readability-identifier-naming.EnumCase, value: CamelCase }
  - { key: readability-identifier-naming.FunctionCase, value: camelBack }
  - { key: readability-identifier-naming.FunctionIgnoredRegexp, value: '$ignored' }
  - { key: readability-identifier-naming.MethodCase, value: camelBack }
  - { key: readability-identifier-naming.MethodIgnoredRegexp, value: '$ignored' }
  - { key: readability-identifier-naming.PrivateMemberCase, value: camelBack }
  - { key: readability-identifier-naming.PrivateMemberSuffix, value: _ }
  - { key: readability-identifier-naming.PrivateMemberIgnoredRegexp, value: '$ignored' }
  - { key: readability-identifier-naming.ProtectedMemberCase, value: camelBack }
  - { key: readability-identifier-naming.ProtectedMemberSuffix, value: _ }
CONFIG

[[ -f $build/compile_commands.json ]] || { echo "no $build/compile_commands.json: build first (make test)" >&2; exit 1; }
mapfile -t sources < <(git ls-files '*.cpp' | grep -v -E '^(bench|fuzz|tests)/')
findings=$(printf '%s\n' "${sources[@]}" |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null || true)
if grep -q 'warning:\|error:' <<< "$findings"; then
    echo "$findings"
    echo "naming: FAILED"
    exit 1
fi
echo "naming: clean"
