#!/bin/bash
# Concatenates the outputs of shards 1..N, in order, into one file: the output of one run over
# the whole list.
#SBATCH --job-name=sitekeys-merge
#SBATCH --output=%x-%j.log
set -euo pipefail
count=${1:?number of shards}
out=${2:?output folder}
parts=()
for ((k = 1; k <= count; k++)); do
    parts+=("$out/part-$(printf '%05d' "$k").csv")
done
cat "${parts[@]}" > "$out/all.csv"
