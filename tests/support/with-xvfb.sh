#!/bin/sh
# Runs one test program on a fresh X display of its own (dialogs answered from outside misbehave
# when several tests share a display). -noreset: an X server that resets when its last client
# disconnects drops a client that connects meanwhile.
export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -n "${QM_USE_CURRENT_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
