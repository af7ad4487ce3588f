#!/bin/sh
# Compiles the Win32 sources of src/platform/win and src/update/updatebat.cpp
# with MinGW-w64, so code that only Windows builds is kept compiling. Skipped
# (77) without the compiler. tests/win/run.sh also runs them under Wine.
# usage: compilewin.sh SOURCE_ROOT OUTPUT_DIR
cxx=$(command -v x86_64-w64-mingw32-g++) || exit 77
root=$1
out=$2
mkdir -p "$out" || exit 1
status=0
for source in "$root"/src/platform/win/*.cpp "$root"/src/update/updatebat.cpp; do
    [ -e "$source" ] || continue
    object="$out/$(basename "$source" .cpp).obj"
    "$cxx" -std=c++17 -Wall -Wextra -Werror -I"$root/src" -c "$source" -o "$object" || status=1
done
exit $status
