#!/bin/bash
# One shard of a list per task of a Slurm job array; sitekeys-merge.sbatch, submitted with
# --dependency=afterok:<this job>, concatenates the shards' outputs in order.
#
#   jobid=$(sbatch --parsable --array=1-16 sitekeys-array.sbatch sites.txt keys.txt out)
#   sbatch --dependency=afterok:$jobid sitekeys-merge.sbatch 16 out
#
# A task that fails or is requeued goes on with its own output (--resume): only the lines in
# flight are fetched again.
#SBATCH --job-name=sitekeys
#SBATCH --output=%x-%A_%a.log
#SBATCH --requeue
set -euo pipefail
sites=${1:?URL list}
keys=${2:?keyword list}
out=${3:?output folder}
count=${SLURM_ARRAY_TASK_COUNT:?submit as a job array: sbatch --array=1-N}
index=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1))
mkdir -p "$out"
exec sitekeys-cli -q --resume --shard "$index/$count" -k "$keys" \
    -o "$out/part-$(printf '%05d' "$index").csv" "$sites"
