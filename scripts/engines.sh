#!/usr/bin/env bash
# Starts a single-node Slurm and a private PostgreSQL with the project's
# scripts, runs the engine tests (tests/engines) against them, and stops
# both whatever the tests gave. Prints the time of each stage.
set -euo pipefail
cd "$(dirname "$0")/.."

stop_engines() {
  bash scripts/postgres-stop.sh || true
  bash scripts/slurm-stop.sh || true
}
trap stop_engines EXIT

clock() { date +%s.%N; }
took() { awk -v a="$1" -v b="$(clock)" 'BEGIN { printf "%.1f", b - a }'; }

t=$(clock)
bash scripts/slurm-start.sh
echo "engines: slurm started in $(took "$t") s"
t=$(clock)
eval "$(bash scripts/postgres-start.sh)"
echo "engines: postgres started in $(took "$t") s"
t=$(clock)
status=0
SCATTERSHAPE_ENGINES=1 Rscript scripts/run-tests.R tests/engines || status=$?
echo "engines: tests ran in $(took "$t") s"
exit $status
