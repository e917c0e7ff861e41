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

# The packages come before anything that runs cmake; the work itself is
# parallel within cmake --build.
.NOTPARALLEL:
.PHONY: all build demo test clean demo-packages test-packages FORCE

demo-packages:
	@sh cmake/setup_packages.sh "make demo" $(DEMO_PACKAGES)

test-packages:
	@sh cmake/setup_packages.sh "make test" $(DEMO_PACKAGES) $(TEST_PACKAGES)

all: build

# Holds the options a build directory was configured with; rewritten, and
# so newer than build.ninja, only when they change.
%/vmsel-configure-flags: FORCE
	@mkdir -p $(@D) && printf '%s\n' '$(FLAGS_OF_DIR)' | cmp -s - $@ || printf '%s\n' '$(FLAGS_OF_DIR)' >$@

$(BUILD)/vmsel-configure-flags: FLAGS_OF_DIR = $(CMAKE_FLAGS)
$(BUILD)/build.ninja: $(BUILD)/vmsel-configure-flags
	$(CONFIGURE) -B $(BUILD) $(CMAKE_FLAGS)

$(DEMO_BUILD)/vmsel-configure-flags: FLAGS_OF_DIR = -DVMSEL_TESTS=OFF $(CMAKE_FLAGS)
$(DEMO_BUILD)/build.ninja: $(DEMO_BUILD)/vmsel-configure-flags
	$(CONFIGURE) -B $(DEMO_BUILD) -DVMSEL_TESTS=OFF $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The run goes on a scratch copy of the example, so the example stays as it
# is; the scratch folder goes on every way out, Ctrl-C included (the
# program restores the terminal itself). The marked copy is shown before.
demo: demo-packages $(DEMO_BUILD)/build.ninja
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target VMSEL41b
	@bin="$(abspath $(DEMO_BUILD))/VMSEL41b"; \
	scratch=$$(mktemp -d "$${TMPDIR:-/tmp}/vmsel-demo.XXXXXX") || exit 1; \
	trap 'rm -rf "$$scratch"' EXIT; trap 'exit 130' INT; trap 'exit 143' TERM; trap 'exit 129' HUP; \
	cp examples/BOARD1.ULS examples/BOARD1.CFG "$$scratch" && cd "$$scratch" || exit 1; \
	"$$bin" BOARD1.ULS BOARD1.CFG; status=$$?; \
	echo "exit status $$status; the marked listing, * in column 1 for the messages to fetch:"; \
	tr -d '\r' <BOARD1.ULS; \
	exit $$status

test: test-packages build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(DEMO_BUILD)
