#!/bin/sh
# Runs a program against a fresh, unlocked gnome-keyring on the private session bus that
# dbus-run-session gives it:  with_test_keyring.sh HOME_DIR PROGRAM
set -eu
home=$1; program=$2
rm -rf "$home" && mkdir -p "$home"
export HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
eval "$(printf ci-password | gnome-keyring-daemon --unlock --components=secrets)"
# The daemon claims its bus name after it has printed its environment. A request made before
# that would have the bus start a second, locked daemon, so wait for the name (at most 10 s).
i=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
  i=$((i + 1))
  [ "$i" -le 100 ] || { echo "with_test_keyring: the keyring never claimed its bus name" >&2; exit 1; }
  sleep 0.1
done
exec "$program"
