#!/bin/sh
# The program, but with a fault planted in the re-read: a listing written in
# the directory of the form (the round-trip script's "b") gets one byte more,
# so that the script must report the listings as different.
"$GELVO_REAL" "$@"
code=$?
case "$PWD" in
*/b)
    for a in "$@"; do
        if [ "$a" = -olisting.x ]; then
            printf x >> listing.x
        fi
    done
    ;;
esac
exit $code
