#!/usr/bin/env bash
# Runs the engine tests (tests/engines) against a Slurm cluster and a
# PostgreSQL server of their own, beside a "user's" Slurm and PostgreSQL
# that are already running: it starts the user's pair first (other
# instances of the same scripts, with a table and a running job of
# theirs), then its own private pair, runs the tests, stops its own pair
# whatever the tests gave, and checks that the user's pair still runs with
# its table and job untouched. Each instance has its own name, folders and
# ports, so that nothing is stopped or dropped that this run did not start.
# Prints the time of each stage.
set -euo pipefail
cd "$(dirname "$0")/.."

own=engines-$$
user=bystander-$$

stop_engines() {
  bash scripts/postgres-stop.sh "$own" || true
  bash scripts/slurm-stop.sh "$own" || true
  bash scripts/postgres-stop.sh "$user" || true
  bash scripts/slurm-stop.sh "$user" || true
}
trap stop_engines EXIT

clock() { date +%s.%N; }
took() { awk -v a="$1" -v b="$(clock)" 'BEGIN { printf "%.1f", b - a }'; }

t=$(clock)
user_postgres=$(bash scripts/postgres-start.sh "$user")
(eval "$user_postgres"
 psql -q -v ON_ERROR_STOP=1 -c "CREATE TABLE observations (id integer); INSERT INTO observations VALUES (1), (2), (3);")
user_slurm=$(bash scripts/slurm-start.sh "$user")
user_job=$(eval "$user_slurm"; sbatch --parsable --export=NONE --output=/dev/null --wrap "sleep 600")
echo "engines: the user's PostgreSQL and Slurm (job $user_job) started in $(took "$t") s"

t=$(clock)
eval "$(bash scripts/slurm-start.sh "$own")"
echo "engines: slurm started in $(took "$t") s"
t=$(clock)
eval "$(bash scripts/postgres-start.sh "$own")"
echo "engines: postgres started in $(took "$t") s"
t=$(clock)
status=0
SCATTERSHAPE_ENGINES=1 Rscript scripts/run-tests.R tests/engines || status=$?
echo "engines: tests ran in $(took "$t") s"

own_folders="$(dirname "$SLURM_CONF") $PGHOST"
bash scripts/postgres-stop.sh "$own"
bash scripts/slurm-stop.sh "$own"
for folder in $own_folders; do
  if [ -e "$folder" ]; then echo "engines: $folder is left after the stop" >&2; status=1; fi
  if pgrep -f -- "$folder" >/dev/null; then
    echo "engines: processes of $folder run after the stop" >&2; status=1
  fi
done
rows=$(eval "$user_postgres"; psql -tA -c "SELECT count(*) FROM observations" || echo none)
if [ "$rows" != 3 ]; then
  echo "engines: the user's table observations has $rows rows instead of 3" >&2; status=1
fi
state=$(eval "$user_slurm"; squeue -h -j "$user_job" -o %T 2>/dev/null || echo none)
if [ "$state" != RUNNING ]; then
  echo "engines: the user's job $user_job is ${state:-gone}, not running" >&2; status=1
fi
[ "$status" = 0 ] && echo "engines: the user's PostgreSQL (its table) and Slurm (its job) are untouched"
exit $status
