# Thin wrapper over CMake: `make demo` and `make test` are the two commands
# a new user types. Each first installs the Debian packages it needs that
# are missing (cmake/setup_packages.sh).
#   make demo   builds only the program, in build-demo/ (no GoogleTest
#               needed), and runs it on a scratch copy of the example
#   make test   builds everything in build/ and runs all the tests
# BUILD= and DEMO_BUILD= pick the build directories, CMAKE_FLAGS= adds
# configure options: a build directory is configured afresh whenever the
# options it was made with change.
BUILD ?= build
DEMO_BUILD ?= build-demo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# What building the program needs, then what the tests add: the README's
# packages line is the two together.
DEMO_PACKAGES ?= make cmake ninja-build g++ libncurses-dev
TEST_PACKAGES ?= libgtest-dev tmux ncurses-term groff-base man-db dpkg-dev file git lintian

CONFIGURE = cmake --fresh -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Every path and flag handed to a shell goes in single quotes (a quote in
# it as '\''), so no name of a directory is ever read as shell code:
# $(call quote,TEXT) for one word, $(call quote_each,WORDS) for a list.
quote = '$(subst ','\'',$(1))'
quote_each = $(foreach w,$(1),$(call quote,$(w)))

# The packages come before anything that runs cmake; the work itself is
# parallel within cmake --build.
.NOTPARALLEL:
.PHONY: all build demo test clean demo-packages test-packages FORCE

demo-packages:
	@sh cmake/setup_packages.sh "make demo" $(call quote_each,$(DEMO_PACKAGES))

test-packages:
	@sh cmake/setup_packages.sh "make test" $(call quote_each,$(DEMO_PACKAGES) $(TEST_PACKAGES))

all: build

# Holds the options a build directory was configured with; rewritten, and
# so newer than build.ninja, only when they change.
%/vmsel-configure-flags: FORCE
	@mkdir -p $(call quote,$(@D)) && printf '%s\n' $(call quote,$(FLAGS_OF_DIR)) | cmp -s - $(call quote,$@) || \
	  printf '%s\n' $(call quote,$(FLAGS_OF_DIR)) >$(call quote,$@)

$(BUILD)/vmsel-configure-flags: FLAGS_OF_DIR = $(CMAKE_FLAGS)
$(BUILD)/build.ninja: $(BUILD)/vmsel-configure-flags
	$(CONFIGURE) -B $(call quote,$(BUILD)) $(call quote_each,$(CMAKE_FLAGS))

$(DEMO_BUILD)/vmsel-configure-flags: FLAGS_OF_DIR = -DVMSEL_TESTS=OFF $(CMAKE_FLAGS)
$(DEMO_BUILD)/build.ninja: $(DEMO_BUILD)/vmsel-configure-flags
	$(CONFIGURE) -B $(call quote,$(DEMO_BUILD)) -DVMSEL_TESTS=OFF $(call quote_each,$(CMAKE_FLAGS))

build: $(BUILD)/build.ninja
	cmake --build $(call quote,$(BUILD)) -j $(call quote,$(JOBS))

# The run goes on a scratch copy of the example, so the example stays as it
# is; the scratch folder goes on every way out, Ctrl-C included (the
# program restores the terminal itself). The marked copy is shown before.
demo: demo-packages $(DEMO_BUILD)/build.ninja
	cmake --build $(call quote,$(DEMO_BUILD)) -j $(call quote,$(JOBS)) --target VMSEL41b
	@bin=$$(cd $(call quote,$(DEMO_BUILD)) && pwd)/VMSEL41b || exit 1; \
	scratch=$$(mktemp -d "$${TMPDIR:-/tmp}/vmsel-demo.XXXXXX") || exit 1; \
	trap 'rm -rf "$$scratch"' EXIT; trap 'exit 130' INT; trap 'exit 143' TERM; trap 'exit 129' HUP; \
	cp examples/BOARD1.ULS examples/BOARD1.CFG "$$scratch" && cd "$$scratch" || exit 1; \
	"$$bin" BOARD1.ULS BOARD1.CFG; status=$$?; \
	echo "exit status $$status; the marked listing, * in column 1 for the messages to fetch:"; \
	tr -d '\r' <BOARD1.ULS; \
	exit $$status

test: test-packages build
	cd $(call quote,$(BUILD)) && ctest --output-on-failure -j $(call quote,$(JOBS))

clean:
	rm -rf $(call quote,$(BUILD)) $(call quote,$(DEMO_BUILD))
