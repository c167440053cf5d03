#!/usr/bin/env bash
# Stops the private PostgreSQL cluster of postgres-start.sh, waiting until the
# server has exited, and removes its folder. Succeeds when nothing runs.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "postgres-stop.sh: run as root." >&2
  exit 1
fi

record=/run/scattershape-postgres
[ -s "$record" ] || { echo "postgres: not running" >&2; exit 0; }
read -r dir port < "$record"
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
if [ -d "$dir" ] && runuser -u postgres -- "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
  runuser -u postgres -- "$bin/pg_ctl" -D "$dir" -m fast -w -t 60 stop >/dev/null
fi
case "$dir" in /tmp/scattershape-postgres.*) rm -rf "$dir" ;; esac
rm -f "$record"
echo "postgres: stopped (port $port)" >&2
