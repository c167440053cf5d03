#!/usr/bin/env bash
# Stops the Slurm instance that slurm-start.sh started under the same name
# (default "default"): its slurmd, slurmctld and munged, each by the pid in
# its own pid file, waiting until each has gone, then removes the instance's
# folder, job scripts and environments in its state and spool included. Any
# other Slurm or munged is left alone. Succeeds when nothing runs.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "slurm-stop.sh: run as root." >&2
  exit 1
fi

instance=${1:-default}
record=/run/scattershape/slurm.$instance
[ -s "$record" ] || { echo "slurm: instance $instance not running" >&2; exit 0; }
read -r dir < "$record"
case "$dir" in
  /tmp/scattershape-slurm.*) ;;
  *) echo "slurm-stop.sh: $record names $dir, not a folder of slurm-start.sh; left alone." >&2; exit 1 ;;
esac

# Waits on the process itself, not on its pid file: munged removes its file
# before it has finished exiting, and slurmctld can leave its file behind.
stop() {
  local file=$1 program=$2 pid
  [ -s "$file" ] || return 0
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
}

# The instance's jobs end with it: cancelled while its daemons still run,
# so that no job step outlives them.
if [ -s "$dir/slurmctld.pid" ] && [ -f "$dir/slurm.conf" ]; then
  jobs=$(SLURM_CONF=$dir/slurm.conf squeue -h -o %A 2>/dev/null || true)
  if [ -n "$jobs" ]; then
    SLURM_CONF=$dir/slurm.conf scancel $jobs 2>/dev/null || true
    for _ in $(seq 1 50); do
      [ -z "$(SLURM_CONF=$dir/slurm.conf squeue -h -o %A 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
fi

stop "$dir/slurmd.pid" slurmd
stop "$dir/slurmctld.pid" slurmctld
stop "$dir/munge/munged.pid" munged
rm -rf "$dir"
rm -f "$record"
echo "slurm: instance $instance stopped" >&2
