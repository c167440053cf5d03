# Every target installs what is missing, then the package, from the project root.
# The package is installed when one of its sources is newer than the stamp
# left by the last install into the same library (R_LIBS may name another),
# so `make demo` then `make test` builds once. A rebuild compiles only the
# changed .cpp files; a changed header or Makevars (whose dependents R's build
# does not track), or the first install, compiles everything.
# The vignettes are built with the installed package (only those whose
# source is newer than their HTML) and installed with it, as from a tarball:
# vignette("scattershape") works after any target. Their outputs stay in
# inst/doc and build/ (not committed), so later installs carry them.
R ?= R
RSCRIPT ?= Rscript

SOURCES := DESCRIPTION NAMESPACE $(wildcard R/*.R) src/Makevars \
  $(wildcard src/*.cpp src/*/*.cpp src/*/*.h vignettes/*.Rmd) $(wildcard inst/*/*)
LIBRARY := $(shell $(RSCRIPT) -e 'cat(.libPaths()[1])' 2>/dev/null)
STAMP := .install-stamps/$(subst /,_,$(LIBRARY))

.PHONY: deps install test demo rolling bench validate check memcheck docs engines FORCE

deps:
	@bash scripts/install-deps.sh

install: deps $(STAMP)

# Not installed there (a new or emptied library): install whatever the stamp says.
ifeq ($(wildcard $(LIBRARY)/scattershape/DESCRIPTION),)
$(STAMP): FORCE
endif

$(STAMP): $(SOURCES)
	@mkdir -p $(dir $@)
	@if [ ! -f $@ ] || [ src/Makevars -nt $@ ] || [ -n "$$(find src -name '*.h' -newer $@)" ]; then \
	  echo "MAKEFLAGS=-j2 $(R) CMD INSTALL --preclean ."; MAKEFLAGS=-j2 $(R) CMD INSTALL --preclean .; \
	else \
	  echo "MAKEFLAGS=-j2 $(R) CMD INSTALL ."; MAKEFLAGS=-j2 $(R) CMD INSTALL .; \
	fi
	$(RSCRIPT) scripts/build-vignettes.R $(LIBRARY)
	@touch $@

FORCE:

test: install
	$(RSCRIPT) scripts/run-tests.R

docs: install
	$(RSCRIPT) -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)'

# bench/million_groups.R takes half an hour: run it by hand.
bench: install
	for f in $(filter-out bench/million_groups.R,$(wildcard bench/*.R)); do echo "== $$f"; $(RSCRIPT) $$f || exit 1; done

demo: install
	$(RSCRIPT) inst/examples/main.R

# Many groups: the rolling-window fit of EuStockMarkets, drawn to rolling-alpha.png.
rolling: install
	$(RSCRIPT) inst/examples/rolling.R rolling-alpha.png

# R CMD check --as-cran on the built tarball; fails on an error or a warning.
check: deps
	rm -rf check && mkdir -p check
	cd check && $(R) CMD build .. >/dev/null
	cd check && _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
	  $(R) CMD check --as-cran --no-manual scattershape_*.tar.gz
	@! grep -q -E "^Status: .*(ERROR|WARNING)" check/scattershape.Rcheck/00check.log

memcheck: deps
	bash scripts/memcheck.sh

validate: install
	$(RSCRIPT) validation/sbc.R

# The engines of many groups, for real: a single-node Slurm and a private
# PostgreSQL started by scripts/, the tests of tests/engines against them,
# and both stopped even when a test fails. Needs root on Debian.
engines: install
	bash scripts/engines.sh
