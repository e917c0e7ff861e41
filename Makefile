# Thin wrapper over CMake: `make demo` and `make test` are the two commands
# a new user types.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build demo test clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Runs on a scratch copy of the example, so the example stays as it is.
demo: build
	@scratch=$$(mktemp -d) && cp examples/BOARD1.ULS examples/BOARD1.CFG "$$scratch" && \
	  cd "$$scratch" && "$(abspath $(BUILD))/VMSEL41b" BOARD1.ULS BOARD1.CFG; \
	  status=$$?; echo "exit status $$status; marked listing: $$scratch/BOARD1.ULS"; exit $$status

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
