#!/bin/sh
# Runs a rules run on a database whose written files live on a file system
# with only ROOM bytes free, then asks the database for its areas.
#
# usage: rules_run_in_small_room.sh PROGRAM DATABASE ROOM RULES STATE_REQUEST OUT_DIR LEVEL
#
# The file system is a tmpfs in a private mount namespace (run this under
# `unshare --user --map-root-user --mount`), so it goes with the process.
# The area files are copied onto it; every other file of DATABASE is linked,
# since a rules run only reads them. A filler file takes all but ROOM bytes.
# OUT_DIR receives status, run.out, run.err of the rules run and state, the
# answer to STATE_REQUEST afterwards. LEVEL is the rules run's log level
# option, such as --concise. Exit status 99: no tmpfs to be had.

program=$1 database=$2 room=$3 rules=$4 state_request=$5 out=$6 level=$7
mount_point=$out/room
mkdir -p "$mount_point" || exit 99
mount -t tmpfs -o size=64m tmpfs "$mount_point" || exit 99
db=$mount_point/db
mkdir "$db" || exit 99
for file in "$database"/*; do
  name=${file##*/}
  case $name in
    area*) cp "$file" "$db/$name" || exit 99 ;;
    *) ln -s "$file" "$db/$name" || exit 99 ;;
  esac
done

# Free blocks times block size: what a file may still take.
blocks_and_size=$(stat -f -c '%a %S' "$mount_point") || exit 99
avail=$((${blocks_and_size% *} * ${blocks_and_size#* }))
if [ "$avail" -gt "$room" ]; then
  head -c $((avail - room)) /dev/zero >"$mount_point/filler" || exit 99
fi

"$program" --db-dir="$db/" --rules "$level" --request="$rules" >"$out/run.out" 2>"$out/run.err"
echo $? >"$out/status"
"$program" --db-dir="$db/" --quiet --request="$state_request" >"$out/state" 2>&1
exit 0
