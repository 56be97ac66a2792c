#!/usr/bin/env bash
# The long variants of the hostile-client and fault tests: 2000 connections in
# bursts as well as paced, and Stop during 400 downloads for 50 cycles with no
# time cut. Builds the Linux tests first.
# Usage: tests/server/run_long.sh [BUILD_FOLDER]   (default build/linux)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/linux}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target test_server lumivo_test_server
LUMIVO_LONG_TESTS=1 "$build/tests/test_server" --gtest_filter='HostileClientTest.*:FaultTest.*:FileFaultTest.*'
bash tests/system/descriptor_limit_test.sh "$build/tests/lumivo_test_server"
