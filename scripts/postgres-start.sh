#!/usr/bin/env bash
# Starts a private PostgreSQL cluster (Debian, as root, no systemd) in a
# folder of its own, and prints the connection as shell lines to eval:
#   eval "$(bash scripts/postgres-start.sh [instance])"
# An instance is known by its name (default "default"): its folder and port
# are recorded under /run/scattershape/, and postgres-stop.sh with the same
# name stops that cluster and no other. A server not started by this script
# (the system's own PostgreSQL, another instance) is never touched.
# The server listens on a unix socket only, in the cluster's own folder
# (mode 0700, owned by the postgres system user), with peer authentication:
# the connecting system user is the database user, and no password exists.
# Running it again while the instance is up starts nothing and prints the
# same lines. Messages go to standard error.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "postgres-start.sh: run as root (it installs packages and switches user)." >&2
  exit 1
fi

instance=${1:-default}
case "$instance" in *[!A-Za-z0-9._-]*|'') echo "postgres-start.sh: instance names are letters, digits, '.', '_' and '-'." >&2; exit 1 ;; esac
install -d -m 0755 /run/scattershape
record=/run/scattershape/postgres.$instance
user=$(id -un)
database=scattershape
apt_get="apt-get -o DPkg::Lock::Timeout=900"

if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
  echo "installing from Debian: postgresql" >&2
  $apt_get update -qq
  DEBIAN_FRONTEND=noninteractive $apt_get install -y -qq --no-install-recommends postgresql >/dev/null
fi
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

connection() {
  printf 'export PGHOST=%s PGPORT=%s PGUSER=%s PGDATABASE=%s\n' "$1" "$2" "$user" "$database"
}

# The instance recorded by an earlier run: reuse it while it runs, else
# remove what is left of it (only a folder this script made).
if [ -s "$record" ]; then
  read -r dir port < "$record"
  if [ -d "$dir" ] && runuser -u postgres -- "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
    echo "postgres: instance $instance running in $dir on port $port" >&2
    connection "$dir" "$port"
    exit 0
  fi
  case "$dir" in /tmp/scattershape-postgres.*) rm -rf "$dir" ;; esac
  rm -f "$record"
fi

# A port of its own: the lowest from 54320 on that no server uses, whether on
# loopback or by a socket in a usual folder or in another instance's folder.
taken() {
  local socket
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
  for socket in /var/run/postgresql/.s.PGSQL."$1" /tmp/.s.PGSQL."$1" \
                /tmp/scattershape-postgres.*/.s.PGSQL."$1"; do
    [ -e "$socket" ] && return 0
  done
  return 1
}
port=54320
while taken "$port"; do port=$((port + 1)); done

dir=$(mktemp -d /tmp/scattershape-postgres.XXXXXX)
chown postgres:postgres "$dir"
chmod 0700 "$dir"
runuser -u postgres -- "$bin/initdb" -D "$dir" -U "$user" -E UTF8 --no-locale \
  --auth-local=peer --auth-host=reject >/dev/null
# A throwaway cluster: durability settings off for speed.
cat >> "$dir/postgresql.conf" <<CONF
listen_addresses = ''
port = $port
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
runuser -u postgres -- "$bin/pg_ctl" -D "$dir" -l "$dir/server.log" -w -t 60 start >/dev/null
echo "$dir $port" > "$record"
PGHOST=$dir PGPORT=$port "$bin/createdb" -U "$user" "$database"
echo "postgres: instance $instance started in $dir on port $port" >&2
connection "$dir" "$port"
