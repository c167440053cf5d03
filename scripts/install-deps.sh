#!/usr/bin/env bash
# Installs the R packages the build and the tests need, when they are missing:
# Debian's prebuilt r-cran-* packages when running as root on Debian, CRAN otherwise.
set -euo pipefail

needed="Rcpp RcppArmadillo BH testthat MASS coda ${EXTRA_R_PACKAGES:-}"
missing=$(Rscript -e 'p <- commandArgs(TRUE); cat(p[!vapply(p, requireNamespace, logical(1), quietly = TRUE)])' $needed)
# Debian's r-cran-bh carries no headers: they come from libboost-dev in /usr/include.
boost_missing=0
if [ ! -f /usr/include/boost/math/quadrature/gauss_kronrod.hpp ] && \
   ! Rscript -e 'quit(status = !file.exists(system.file("include/boost/math/quadrature/gauss_kronrod.hpp", package = "BH")))' >/dev/null 2>&1; then
  boost_missing=1
fi
[ -z "$missing" ] && [ "$boost_missing" = 0 ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  debs=""
  for p in $missing; do debs="$debs r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')"; done
  [ "$boost_missing" = 1 ] && debs="$debs libboost-dev"
  echo "installing from Debian:$debs"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $debs >/dev/null
else
  echo "installing from CRAN: $missing"
  Rscript -e 'install.packages(commandArgs(TRUE), repos = "https://cloud.r-project.org")' $missing
fi
