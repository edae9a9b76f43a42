#!/usr/bin/env bash
# Every script command the README shows must install the Debian packages before it configures or
# builds anything: on a fresh machine nothing else can work. Each command runs on a copy of the
# scripts with stand-ins for the package tools and for CMake: every package reads as missing, the
# installation fails, and each stand-in notes that it was called. The command must then stop with
# the installer's failure, having called the installer and never CMake.
#   readme_commands_install_first.sh <source folder>
set -euo pipefail
source=${1:?the source folder}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree" "$work/bin"
cp -r "$source/scripts" "$source/README.md" "$work/tree/"
calls=$work/calls

stand_in() {
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}
stand_in dpkg-query 'exit 1'
stand_in apt-get "echo \"apt-get \$*\" >>'$calls'; [ \"\$1\" = update ] || exit 100"
stand_in sudo "echo \"sudo \$*\" >>'$calls'; exec env \"\$@\""
for tool in cmake ninja ctest; do
    stand_in "$tool" "echo \"$tool \$*\" >>'$calls'; exit 1"
done

mapfile -t commands < <(sed -n 's/^    \(bash scripts\/[^ ]*\.sh\)\( .*\)\?$/\1\2/p' "$source/README.md" | sort -u)
if [ ${#commands[@]} -lt 4 ]; then
    echo "found only ${#commands[@]} script commands in the README" >&2
    exit 1
fi

check() {
    local command=$1 who=$2 status=0 problem=
    : >"$calls"
    (cd "$work/tree" && PATH="$work/bin:$PATH" timeout 60 $command) >"$work/out" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        problem="it ended well although no package could be installed"
    elif [ "$status" -eq 124 ]; then
        problem="it did not end"
    elif ! grep -q '^apt-get install' "$calls"; then
        problem="it did not install the missing packages"
    elif grep -q -e '^cmake' -e '^ninja' -e '^ctest' "$calls"; then
        problem="it went on to build although the installation failed"
    fi
    if [ -n "$problem" ]; then
        echo "FAILED  $command ($who): $problem"
        sed 's/^/    called: /' "$calls"
        sed 's/^/    said:   /' "$work/out" | tail -n 5
        failed=1
    else
        echo "passed  $command ($who)"
    fi
}

# As root, which installs with apt-get itself, and as a user, who installs through sudo.
failed=0
for user in 0 1000; do
    stand_in id "echo $user"
    for command in "${commands[@]}"; do
        check "$command" "user $user"
    done
done
exit $failed
