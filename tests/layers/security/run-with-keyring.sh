#!/bin/sh
# Runs a test program against a gnome-keyring of its own, on the private session bus that
# dbus-run-session made: usage run-with-keyring.sh HOME-FOLDER PROGRAM.
# The folder is made afresh and serves as home, data, config, cache and runtime folder, also for
# daemons the bus starts on demand, so that nothing of another run or of the user is found.
set -e
home="$1"
program="$2"
rm -rf "$home"
mkdir -p "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/run"
dbus-update-activation-environment HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
eval "$(printf ci-password | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The unlocked daemon must own the service before the program asks, or the bus would start
# another one, locked, that prompts. Bounded: after five seconds the program runs regardless.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
  tries=$((tries + 1))
  [ "$tries" -ge 50 ] && break
  sleep 0.1
done
exec "$program"
