#!/usr/bin/env bash
# Stops the single-node Slurm cluster of slurm-start.sh: slurmd, slurmctld
# and munged, each by the pid in its pid file, waiting until each process
# has gone, and leaves no pid file behind. Succeeds when nothing runs.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "slurm-stop.sh: run as root." >&2
  exit 1
fi

# Waits on the process itself, not on its pid file: munged removes its file
# before it has finished exiting, and slurmctld can leave its file behind.
stop() {
  local file=$1 program=$2 pid
  [ -s "$file" ] || { rm -f "$file"; return 0; }
  pid=$(cat "$file")
  if [ -r "/proc/$pid/comm" ] && [ "$(cat "/proc/$pid/comm")" = "$program" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      [ -d "/proc/$pid" ] || break
      sleep 0.2
    done
    if [ -d "/proc/$pid" ]; then
      echo "slurm-stop.sh: $program ($pid) ignores TERM; killing it." >&2
      kill -KILL "$pid" 2>/dev/null || true
      while [ -d "/proc/$pid" ]; do sleep 0.2; done
    fi
  fi
  rm -f "$file"
}

stop /run/slurmd.pid slurmd
stop /run/slurmctld.pid slurmctld
stop /run/munge/munged.pid munged
echo "slurm: stopped"
