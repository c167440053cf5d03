# Every target installs what is missing, then the package, from the project root.
R ?= R
RSCRIPT ?= Rscript
export MAKEFLAGS := -j2

.PHONY: deps install test demo bench validate check memcheck docs

deps:
	@bash scripts/install-deps.sh

install: deps
	$(R) CMD INSTALL --preclean .

test: install
	$(RSCRIPT) scripts/run-tests.R

docs:
	$(RSCRIPT) -e 'roxygen2::roxygenise()'

bench: install
	for f in bench/*.R; do echo "== $$f"; $(RSCRIPT) $$f || exit 1; done
