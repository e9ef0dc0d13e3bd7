#!/usr/bin/env bash
# Runs a list through the Slurm recipes of dist/cluster/ on a one-node Slurm cluster brought up on
# this machine, and compares the merged shards with one run of the whole list. By hand, as root
# (not in CI): installs slurm-wlm, munge and kubernetes-client from Debian, starts munged,
# slurmctld and slurmd with a generated slurm.conf, serves a loopback site farm, submits the array
# job with 4 shards and the merge job, prints "identical" or the difference and the times, checks
# the Kubernetes manifest with kubectl, and takes down again what it started: the daemons by the
# process IDs it recorded, never by name. Refuses to run where a Slurm daemon already runs, so
# that a machine that is part of a real cluster is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
[[ $(id -u) -eq 0 ]] || { echo "run as root" >&2; exit 1; }
if pgrep -x slurmctld >/dev/null || pgrep -x slurmd >/dev/null; then
    echo "a Slurm daemon already runs on this machine: not touching it" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends slurm-wlm munge python3 bc >/dev/null
command -v kubectl >/dev/null || apt-get install -y --no-install-recommends kubernetes-client >/dev/null

work=$(mktemp -d /tmp/sitekeys-cluster.XXXXXX)
chmod 755 "$work"
pids=()     # what this script started, in the order it started them
jobs_here=()
cleanup() {
    ((${#jobs_here[@]})) && scancel --quiet "${jobs_here[@]}" 2>/dev/null || true
    # The last started first: slurmd, slurmctld, then munged.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The command line, built from this checkout.
cmake -S "$repo" -B "$repo/build/cluster" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSITEKEYS_TESTS=OFF >/dev/null
cmake --build "$repo/build/cluster" --target sitekeys-cli >/dev/null
export PATH="$repo/build/cluster/cli:$PATH"

# munge with a key of its own.
mkdir -p /etc/munge /run/munge /var/lib/munge /var/log/munge
[[ -s /etc/munge/munge.key ]] || dd if=/dev/urandom of=/etc/munge/munge.key bs=1024 count=1 status=none
chown -R munge:munge /etc/munge /run/munge /var/lib/munge /var/log/munge
chmod 400 /etc/munge/munge.key
# A munged already running (this machine's own) serves us as it is; otherwise one of ours, in the
# foreground mode, so that its process ID is the one recorded.
if ! pgrep -x munged >/dev/null; then
    runuser -u munge -- munged --foreground >"$work/munged.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [[ -S /run/munge/munge.socket.2 ]] && break; sleep 0.2; done
fi

# A one-node cluster: this machine controls and computes.
host=$(hostname -s)
mkdir -p "$work/state" "$work/spool"
export SLURM_CONF="$work/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=sitekeys-check
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=check Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D >"$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D >"$work/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 60); do
    sinfo -h -o %T 2>/dev/null | grep -q idle && break
    sleep 1
done

# A loopback farm: 30 sites' pages, some with the keywords, and a list with blank lines and
# repeats.
mkdir -p "$work/farm" "$work/out"
for i in $(seq 1 30); do
    words="страница $i"
    (( i % 3 == 0 )) && words="$words эпиляция воском"
    (( i % 4 == 0 )) && words="$words лазерная эпиляция"
    printf '<html><head><meta charset="utf-8"></head><body><p>%s</p><a href="/more-%s.html">ещё</a></body></html>\n' \
        "$words" "$i" > "$work/farm/site-$i.html"
    printf '<p>Лечение акне, страница %s</p>\n' "$i" > "$work/farm/more-$i.html"
done
python3 -m http.server 18731 --bind 127.0.0.1 --directory "$work/farm" >/dev/null 2>&1 &
pids+=($!)
sleep 1
for i in $(seq 1 30); do
    echo "http://127.0.0.1:18731/site-$i.html"
    (( i % 7 == 0 )) && echo ""
    (( i % 9 == 0 )) && echo "http://127.0.0.1:18731/site-1.html"
done > "$work/sites.txt"
printf 'эпиляция воском\nлазерная эпиляция\nлечение акне\n' > "$work/keys.txt"

start=$(date +%s.%N)
sitekeys-cli -q -l 2 -k "$work/keys.txt" -o "$work/whole.csv" "$work/sites.txt"
whole=$(echo "$(date +%s.%N) - $start" | bc)

start=$(date +%s.%N)
cd "$work"
job=$(sbatch --parsable --array=1-4 "$repo/dist/cluster/sitekeys-array.sbatch" \
    "$work/sites.txt" "$work/keys.txt" "$work/out")
jobs_here+=("$job")
merge=$(sbatch --parsable --dependency=afterok:"$job" "$repo/dist/cluster/sitekeys-merge.sbatch" \
    4 "$work/out")
jobs_here+=("$merge")
while squeue -h -j "$job,$merge" 2>/dev/null | grep -q .; do sleep 1; done
sharded=$(echo "$(date +%s.%N) - $start" | bc)

if cmp -s "$work/whole.csv" "$work/out/all.csv"; then
    echo "identical"
else
    echo "different:"
    diff "$work/whole.csv" "$work/out/all.csv" || true
fi
printf 'one run: %.2f s; 4 shards through Slurm, merged: %.2f s\n' "$whole" "$sharded"

# The Kubernetes manifest, checked without a cluster: a client-side dry run where kubectl can
# reach an API server for its resource types, else kubectl's offline reading of the manifest.
manifest="$repo/dist/cluster/sitekeys-job.yaml"
if kubectl apply --dry-run=client --validate=false -f "$manifest" -o name 2>/dev/null; then
    echo "kubectl apply --dry-run=client: accepted"
else
    kubectl label --local --dry-run=client -o name -f "$manifest" checked=yes
    echo "kubectl (no API server here), offline reading of the manifest: accepted"
fi
