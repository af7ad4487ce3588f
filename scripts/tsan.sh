#!/usr/bin/env bash
# Builds the suites whose code runs worker threads with ThreadSanitizer and
# runs them. Only those targets are built (no widgets, no benchmarks).
#   bash scripts/tsan.sh [suite ...]
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
DIR=${TSAN_DIR:-build-tsan}
ALL=(test_foundation test_net test_catalogue test_scan test_server test_ads test_update test_links)
SUITES=("${@:-${ALL[@]}}")

# clang's runtime, not GCC 12's: the latter loses track of every lock once Qt
# has started a child process in a threaded program, and the tests start the
# record server that way. Line tables are all the reports need.
CC=clang-14 CXX=clang++-14 cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVARNOCK_TSAN=ON \
    -DVARNOCK_UNITY_TESTS=ON -DVARNOCK_PCH=ON -DVARNOCK_BUILD_BENCH=OFF -DVARNOCK_BUILD_SHELL=OFF >/dev/null
cmake --build "$DIR" -j "$JOBS" --target "${SUITES[@]}" varnock-recordd

# Qt, libcurl, SQLite and libpq are not instrumented: tests/tsan.supp lists
# the few places where their own locking has to be taken on trust.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
export QT_QPA_PLATFORM=offscreen
# Tests that start a child process (the record server, a program of ours)
# run in the other passes only: Qt starts one with a clone that shares the
# parent's memory, which ThreadSanitizer cannot follow in a threaded program.
children='^(Databases/(AdvertisementStoreTest|RecordServerTest|UsageReportsTest)|GameCacheTest'
children+='|LinksCommandTest|LookupTest|RecordServerBinary|RecordServerUpdate|ServerGamesTest'
children+='|ServerTimeExit|Db/DurabilityTest)[./]'
children+='|^Db/AdminTest\.(SeedPublishesTheRunningVersionOnce|ImportGamesFromCsvAndJson)/'
children+='|^Db/FileTest\.(AFileStoredThroughOneServerIsServedByAnother|MigrateFilesMovesAnOlderServersFolderIn)/'
children+='|^UpdateScript\.ReplacesTheRunningProgramAndStartsTheNewOne$|^InstallerRun\.|^EveryStep/InstallerKilled\.'
children+='|^SignatureFileTest\.OpensslPkeyutlSignatureUnderItsPemKey$'
# The walk's last reference to the library's delivery goes on the pool thread
# while the library waits for that pool inside Qt: a wait TSan cannot see.
children+='|^GameLibraryTest\.ScanRunWalksOnAWorkerWithTheSameResult$'
# One process per test, as ctest runs them: a report names its test, and one
# test's threads cannot pass for another's. Suites not built here are left out.
names=$(printf '%s|' "${SUITES[@]}")
ctest --test-dir "$DIR" -j "$JOBS" --timeout 600 --output-on-failure \
    -E "_NOT_BUILT\$|$children" -L "^(${names%|})\$"
