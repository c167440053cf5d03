#!/usr/bin/env bash
# Starts a single-node Slurm cluster on this machine: Debian, as root, no
# systemd. Installs slurmctld, slurmd, slurm-client and munge when missing
# (without recommends: the slurm-wlm metapackage pulls dozens more), writes
# slurm.conf from what `slurmd -C` reports (no cgroups, no accounting),
# starts munged, slurmctld and slurmd directly and waits until the node is
# idle. Running it again while the cluster is up starts nothing twice.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "slurm-start.sh: run as root (it installs packages and starts daemons)." >&2
  exit 1
fi

conf_dir=/etc/slurm
state_dir=/var/lib/slurm
log_dir=/var/log/slurm
ctld_pid=/run/slurmctld.pid
slurmd_pid=/run/slurmd.pid
munge_pid=/run/munge/munged.pid
apt_get="apt-get -o DPkg::Lock::Timeout=900"

# A pid file counts only while its process is alive and is the named program:
# a file left by a daemon that died (or a reused pid) is removed, since a
# stale /run/slurmctld.pid also makes a later purge of the package fail.
alive() {
  local file=$1 program=$2 pid
  [ -s "$file" ] || return 1
  pid=$(cat "$file")
  if [ -r "/proc/$pid/comm" ] && [ "$(cat "/proc/$pid/comm")" = "$program" ]; then
    return 0
  fi
  rm -f "$file"
  return 1
}

missing=""
for package in slurmctld slurmd slurm-client munge; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "installing from Debian:$missing"
  $apt_get update -qq
  DEBIAN_FRONTEND=noninteractive $apt_get install -y -qq --no-install-recommends $missing >/dev/null
fi

# munge: one key shared by every daemon of the cluster (here, one machine).
if [ ! -s /etc/munge/munge.key ]; then
  if command -v mungekey >/dev/null; then mungekey --create --force; else create-munge-key -f; fi
  chown munge:munge /etc/munge/munge.key
  chmod 0400 /etc/munge/munge.key
fi
if ! alive "$munge_pid" munged; then
  install -d -o munge -g munge -m 0755 /run/munge
  # munged removes its pid file before it has finished exiting: a new one
  # started in that window cannot take the socket's lock, so try again.
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    runuser -u munge -- /usr/sbin/munged --pid-file="$munge_pid" 2>/dev/null && break
    [ "$attempt" = 10 ] && { echo "slurm-start.sh: munged does not start." >&2; exit 1; }
    sleep 1
  done
fi

host=$(hostname -s)
install -d -o slurm -g slurm "$state_dir/slurmctld" "$log_dir"
install -d "$state_dir/slurmd" "$conf_dir"
node=$(slurmd -C | head -n 1)
conf="# Written by scripts/slurm-start.sh: one node, no cgroups, no accounting.
ClusterName=local
SlurmctldHost=$host(127.0.0.1)
SlurmUser=slurm
AuthType=auth/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
ReturnToService=2
MpiDefault=none
StateSaveLocation=$state_dir/slurmctld
SlurmdSpoolDir=$state_dir/slurmd
SlurmctldPidFile=$ctld_pid
SlurmdPidFile=$slurmd_pid
SlurmctldLogFile=$log_dir/slurmctld.log
SlurmdLogFile=$log_dir/slurmd.log
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP"
# Rewritten only when it changes, so that running daemons keep theirs.
if [ "$(cat "$conf_dir/slurm.conf" 2>/dev/null)" != "$conf" ]; then
  printf '%s\n' "$conf" > "$conf_dir/slurm.conf"
  if alive "$ctld_pid" slurmctld; then scontrol reconfigure; fi
fi

alive "$ctld_pid" slurmctld || /usr/sbin/slurmctld
alive "$slurmd_pid" slurmd || /usr/sbin/slurmd

name=${node%% *}
name=${name#NodeName=}
for second in $(seq 1 60); do
  state=$(sinfo -h -N -n "$name" -o %t 2>/dev/null || true)
  case "$state" in
    idle|mix|alloc) echo "slurm: node $name $state"; exit 0 ;;
    down*|drain*) scontrol update NodeName="$name" State=RESUME 2>/dev/null || true ;;
  esac
  sleep 1
done
echo "slurm-start.sh: node $name is not idle after 60 s (state: ${state:-none}); see $log_dir." >&2
exit 1
