#!/usr/bin/env bash
# Stops the PostgreSQL instance that postgres-start.sh started under the same
# name (default "default"), waiting until its server has exited, and removes
# its folder. Any other server is left alone. Succeeds when nothing runs.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "postgres-stop.sh: run as root." >&2
  exit 1
fi

instance=${1:-default}
record=/run/scattershape/postgres.$instance
[ -s "$record" ] || { echo "postgres: instance $instance not running" >&2; exit 0; }
read -r dir port < "$record"
# Only a folder this script's start made is stopped and removed.
case "$dir" in
  /tmp/scattershape-postgres.*) ;;
  *) echo "postgres-stop.sh: $record names $dir, not a folder of postgres-start.sh; left alone." >&2; exit 1 ;;
esac
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
if [ -d "$dir" ] && runuser -u postgres -- "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
  runuser -u postgres -- "$bin/pg_ctl" -D "$dir" -m fast -w -t 60 stop >/dev/null
fi
rm -rf "$dir"
rm -f "$record"
echo "postgres: instance $instance stopped (port $port)" >&2
