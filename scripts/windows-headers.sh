#!/bin/sh
# Compiles the portable platform headers as a Windows backend would include them, <windows.h>
# before and after them, with MinGW-w64 (Debian's mingw-w64) and Qt's headers: the contract must
# build against <windows.h>, whose macros share names with its constants.
set -eu
cd "$(dirname "$0")/.."
qt=/usr/include/x86_64-linux-gnu/qt6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
headers=$(cd platform && ls *.h | grep -v _posix | sed 's|.*|#include "platform/&"|')
printf '#include <windows.h>\n%s\n' "$headers" > "$work/before.cpp"
printf '%s\n#include <windows.h>\n' "$headers" > "$work/after.cpp"
cat > "$work/backend.cpp" <<'CPP'
#include <windows.h>
#include "platform/drives.h"
#include "platform/files.h"
namespace platform {
int DriveTable::GetDriveTypeW(const QString &root) const
{
    return root.isEmpty() ? DRIVE_NO_ROOT_DIR
                          : int(::GetDriveTypeW(reinterpret_cast<const wchar_t *>(root.utf16())));
}
bool fileExists(const QString &path)
{
    const DWORD a = ::GetFileAttributesW(reinterpret_cast<const wchar_t *>(path.utf16()));
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
} // namespace platform
CPP
for unit in before after backend; do
    x86_64-w64-mingw32-g++ -std=c++20 -fsyntax-only -Wno-attributes -DUNICODE -D_UNICODE -I. -I"$qt" \
        -I"$qt/QtCore" -I"$qt/QtGui" "$work/$unit.cpp"
    echo "$unit: compiles"
done
