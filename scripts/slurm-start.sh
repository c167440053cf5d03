#!/usr/bin/env bash
# Starts a private single-node Slurm cluster on this machine (Debian, as
# root, no systemd) and prints its client setting as a shell line to eval:
#   eval "$(bash scripts/slurm-start.sh [instance])"
# An instance (default "default") lives in a folder of its own: its
# slurm.conf, its own munged (socket and key), the controller's state, the
# node's spool, logs and pid files; its daemons take ports of their own and
# listen on loopback only. Nothing of /etc/slurm, /etc/munge, /run or of a
# Slurm already running (the system's, another instance) is read or
# changed, and slurm-stop.sh with the same name stops this instance only.
# Installs slurmctld, slurmd, slurm-client and munge when missing (without
# recommends: the slurm-wlm metapackage pulls dozens more). Running it again
# while the instance is up starts nothing twice. Messages go to standard
# error.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "slurm-start.sh: run as root (it installs packages and starts daemons)." >&2
  exit 1
fi

instance=${1:-default}
case "$instance" in *[!A-Za-z0-9._-]*|'') echo "slurm-start.sh: instance names are letters, digits, '.', '_' and '-'." >&2; exit 1 ;; esac
install -d -m 0755 /run/scattershape
record=/run/scattershape/slurm.$instance
apt_get="apt-get -o DPkg::Lock::Timeout=900"

missing=""
for package in slurmctld slurmd slurm-client munge; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "installing from Debian:$missing" >&2
  $apt_get update -qq
  DEBIAN_FRONTEND=noninteractive $apt_get install -y -qq --no-install-recommends $missing >/dev/null
fi

# A pid file counts only while its process is alive and is the named program.
alive() {
  local file=$1 program=$2 pid
  [ -s "$file" ] || return 1
  pid=$(cat "$file")
  [ -r "/proc/$pid/comm" ] && [ "$(cat "/proc/$pid/comm")" = "$program" ]
}

# The instance recorded by an earlier run: reuse it while all its daemons
# run; otherwise stop what is left of it and start afresh.
if [ -s "$record" ]; then
  read -r dir < "$record"
  if alive "$dir/munge/munged.pid" munged && alive "$dir/slurmctld.pid" slurmctld &&
     alive "$dir/slurmd.pid" slurmd; then
    echo "slurm: instance $instance running in $dir" >&2
    echo "export SLURM_CONF=$dir/slurm.conf"
    exit 0
  fi
  bash "$(dirname "$0")/slurm-stop.sh" "$instance"
fi

# Two ports of their own: the lowest from 6917 on where nothing listens.
free_port() {
  local port=$1
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || [ "$port" = "${2:-}" ]; do
    port=$((port + 1))
  done
  echo "$port"
}
ctld_port=$(free_port 6917)
slurmd_port=$(free_port $((ctld_port + 1)) "$ctld_port")

dir=$(mktemp -d /tmp/scattershape-slurm.XXXXXX)
chmod 0755 "$dir"
echo "$dir" > "$record"
install -d -o munge -g munge -m 0755 "$dir/munge"
install -d -o slurm -g slurm -m 0700 "$dir/state"
install -d -o slurm -g slurm -m 0750 "$dir/log"
install -d -m 0700 "$dir/spool"

# munge: a key of this instance's own, for its own munged.
runuser -u munge -- mungekey --create --keyfile="$dir/munge/munge.key" 2>/dev/null ||
  runuser -u munge -- sh -c "umask 077; dd if=/dev/urandom bs=1 count=1024 of='$dir/munge/munge.key' 2>/dev/null"
chmod 0400 "$dir/munge/munge.key"
runuser -u munge -- /usr/sbin/munged --socket="$dir/munge/munge.socket" \
  --key-file="$dir/munge/munge.key" --pid-file="$dir/munge/munged.pid" \
  --seed-file="$dir/munge/munge.seed" --log-file="$dir/munge/munged.log"

host=$(hostname -s)
node=$(slurmd -C | head -n 1)
# Loopback only: NoInAddrAny and NoCtldInAddrAny bind each daemon to the
# address its host has here (127.0.0.1) instead of every interface. Job
# scripts and environments stay in this folder, which slurm-stop.sh removes.
cat > "$dir/slurm.conf" <<CONF
# Written by scripts/slurm-start.sh (instance $instance): one node, no
# cgroups, no accounting, loopback only.
ClusterName=scattershape
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
CommunicationParameters=NoInAddrAny,NoCtldInAddrAny
SlurmUser=slurm
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
ReturnToService=2
MpiDefault=none
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
chmod 0644 "$dir/slurm.conf"

export SLURM_CONF=$dir/slurm.conf
/usr/sbin/slurmctld -f "$SLURM_CONF"
/usr/sbin/slurmd -f "$SLURM_CONF"

name=${node%% *}
name=${name#NodeName=}
for second in $(seq 1 60); do
  state=$(sinfo -h -N -n "$name" -o %t 2>/dev/null || true)
  case "$state" in
    idle|mix|alloc)
      echo "slurm: instance $instance, node $name $state, ports $ctld_port and $slurmd_port, in $dir" >&2
      echo "export SLURM_CONF=$SLURM_CONF"
      exit 0 ;;
    down*|drain*) scontrol update NodeName="$name" State=RESUME 2>/dev/null || true ;;
  esac
  sleep 1
done
echo "slurm-start.sh: node $name is not idle after 60 s (state: ${state:-none}); see $dir/log." >&2
exit 1
