#!/usr/bin/env bash
# clang-tidy (.clang-tidy) and cppcheck (.cppcheck) over every source file of
# the project as the build compiles it, the sanitizer's, the fuzz targets' and
# memcheck's included. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/analysis
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DQUIL_SANITIZE=ON -DQUIL_FUZZ=ON -DQUIL_MEMCHECK=ON >/dev/null

echo "== clang-tidy"
run-clang-tidy-14 -p "$build" -quiet "$PWD/(demo|errors|frame|platform|textout|tests)/"

echo "== cppcheck"
# The file's lines are cppcheck's own options, comments aside.
mapfile -t options < <(grep -v '^\s*\(#\|$\)' .cppcheck)
cppcheck --project="$build/compile_commands.json" "${options[@]}"
echo "static analysis: no findings"
