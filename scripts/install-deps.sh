#!/usr/bin/env bash
# Installs what the build, the tests and the vignette need, when it is
# missing: every package that DESCRIPTION names (Imports, LinkingTo,
# Suggests), Boost's headers, pandoc and qpdf. As root on Debian they come from
# Debian's prebuilt r-cran-* packages, otherwise from CRAN.
set -euo pipefail
cd "$(dirname "$0")/.."

needed=$(Rscript -e '
  d <- read.dcf("DESCRIPTION", fields = c("Depends", "Imports", "LinkingTo", "Suggests"))
  fields <- unlist(strsplit(d[!is.na(d)], ","))
  packages <- trimws(sub("\\(.*", "", fields))
  base <- rownames(installed.packages(priority = "base"))
  cat(setdiff(packages[nzchar(packages)], c("R", base)))')
missing=$(Rscript -e 'p <- commandArgs(TRUE); cat(p[!vapply(p, requireNamespace, logical(1), quietly = TRUE)])' $needed ${EXTRA_R_PACKAGES:-})
# Debian's r-cran-bh carries no headers: they come from libboost-dev in /usr/include.
boost_missing=0
if [ ! -f /usr/include/boost/math/quadrature/gauss_kronrod.hpp ] && \
   ! Rscript -e 'quit(status = !file.exists(system.file("include/boost/math/quadrature/gauss_kronrod.hpp", package = "BH")))' >/dev/null 2>&1; then
  boost_missing=1
fi
# pandoc builds the vignette; qpdf is what R CMD check --as-cran uses on PDFs.
tools_missing=""
for tool in pandoc qpdf; do command -v $tool >/dev/null 2>&1 || tools_missing="$tools_missing $tool"; done
[ -z "$missing" ] && [ "$boost_missing" = 0 ] && [ -z "$tools_missing" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  debs=""
  for p in $missing; do debs="$debs r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')"; done
  [ "$boost_missing" = 1 ] && debs="$debs libboost-dev"
  debs="$debs$tools_missing"
  echo "installing from Debian:$debs"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $debs >/dev/null
else
  [ -n "$tools_missing" ] && echo "missing:$tools_missing (the vignette and R CMD check need them)" >&2
  if [ -n "$missing" ]; then
    echo "installing from CRAN: $missing"
    Rscript -e 'install.packages(commandArgs(TRUE), repos = "https://cloud.r-project.org")' $missing
  fi
fi
