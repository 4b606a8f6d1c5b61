#!/usr/bin/env bash
# Installs Google Benchmark (Debian's libbenchmark-dev) when it is missing.
set -euo pipefail
if [ -f /usr/include/benchmark/benchmark.h ] || [ -f /usr/local/include/benchmark/benchmark.h ]; then
  exit 0
fi
echo "Google Benchmark is missing: installing libbenchmark-dev"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y libbenchmark-dev
