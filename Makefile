# The two commands of the quick start: `make demo` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DQC_WERROR=ON
endif
# The compiler cache keys paths relative to this folder, so a second clone or worktree
# of the project reuses what the first one compiled.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all deps configure build test demo demo-claimbridge install-fileimportsvc clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

demo-claimbridge: build
	@scripts/demo-claimbridge.sh $(BUILD_DIR)

# The file import service as a systemd service of its own account (see
# scripts/install-fileimportsvc.sh --help): make install-fileimportsvc IMPORT_LOGIN=office1
PREFIX ?= /usr/local
# IMPORT_FOLDER empty: /srv/quillchart/import, or the folder of an impo_file.ini already there
IMPORT_FOLDER ?=
IMPORT_CONFIG_DIR ?= /etc/quillchart/fileimport
IMPORT_LOGIN ?=
IMPORT_DSN ?= quillchart
IMPORT_ARGS ?=
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

install-fileimportsvc: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target fileimportsvc quillchart-db
	$(SUDO) scripts/install-fileimportsvc.sh --build-dir $(BUILD_DIR) --prefix $(PREFIX) \
	  $(if $(IMPORT_FOLDER),--folder $(IMPORT_FOLDER)) --config-dir $(IMPORT_CONFIG_DIR) --dsn $(IMPORT_DSN) \
	  $(if $(IMPORT_LOGIN),--login $(IMPORT_LOGIN)) $(IMPORT_ARGS)

clean:
	rm -rf $(BUILD_DIR)
