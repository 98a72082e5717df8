# The console tests' session in the VM, run by init: the program on the VM's console (tty1),
# the way a user at a board's console starts it from the build folder, as root with no seat
# manager and no udev, or as a user. The test drives it through the serial console, one
# command a line, and reads the lines it prints that start with "RIG-":
#   start NAME USER DEVICE [TERMINAL]
#                            starts the program (RIG-START NAME); USER: root, video (uid 1000
#                            in the video group, which the device's node is given to, as
#                            udev would), nobody (uid 1000 in no group); DEVICE: normal,
#                            hidden (no /dev/dri at all), held (another program holds it),
#                            render-first (card0 is a card with no screen, vgem's, loaded
#                            last as card1, and card1 the screen's);
#                            TERMINAL: vt (tty1, by default) or serial (this serial line, whose
#                            Ctrl+C the test types)
#   kill SIGNAL...           sends the program each SIGNAL in turn, a tenth of a second apart
#                            (two at once would be one)
#   chvt N                   shows console N; RIG-CHVT N once the switch is done
#   active                   prints the number of the console on the screen (RIG-ACTIVE N)
#   unplug                   takes the first DRM device away from its driver, as if the
#                            hardware were gone (RIG-UNPLUGGED)
#   replug                   gives it back to its driver (RIG-REPLUGGED once its screen has
#                            its modes again)
#   unplug-keyboard          takes the keyboard away from its driver (RIG-UNPLUGGED)
#   replug-keyboard          gives it back (RIG-REPLUGGED)
#   reads                    prints how many reads the program has made (RIG-READS NAME N)
#   memory                   prints the program's peak and current memory (RIG-MEMORY NAME)
#   wait                     waits for the program's end and reports it: RIG-EXIT NAME
#                            STATUS, RIG-OUT and RIG-ERR lines, RIG-TEXT lines (tty1's
#                            first rows of text), RIG-STATE (tty1's modes), RIG-DONE
#   state                    prints tty1's modes as they are (RIG-STATE -)
#   quit                     powers off
# The build folder (a path on this machine) comes from the kernel command line: RIG_BUILD.
B=/host$RIG_BUILD
BIN=$B/balls
SERIAL=/dev/$RIG_CONSOLE
VIDEO_GID=44
mkdir -p /tmp/run && cp "$B/EGAVGA.DRV" /tmp/run/ && chmod 777 /tmp/run && cd /tmp/run || exit 1
stty -echo <"$SERIAL" 2>/dev/null
for card in /dev/dri/card*; do
  [ -e "$card" ] && chgrp "$VIDEO_GID" "$card" && chmod 660 "$card"
done
# tty1 stays open, as a getty would keep it: what its keyboard gives then waits there for a
# reader, and the state after each run counts it (byte by byte: no line editing).
sleep 1000000 <>/dev/tty1 &
stty -icanon </dev/tty1
# tty1's text as characters from here on: the console keeps them once its text is first read,
# and text it had before then comes back through the font (a Cyrillic letter as a box).
rigtool text 1 1 >/dev/null
echo "RIG-DRI $(ls /dev/dri 2>/dev/null | tr '\n' ' ')"
for c in /sys/class/drm/card*-*; do
  [ -e "$c/status" ] && echo "RIG-CONNECTOR ${c##*/} $(cat "$c/status") $(head -1 "$c/modes" 2>/dev/null)"
done

name= pid= holder=
start() {
  name=$1
  case $2 in
    root) who="0 0" ;;
    video) who="1000 1000,$VIDEO_GID" ;;
    nobody) who="1000 1000" ;;
  esac
  terminal=/dev/tty1
  [ "$4" = serial ] && terminal=$SERIAL
  rm -f log.txt
  printf '\033[H\033[2J' > /dev/tty1
  case $3 in
    held)
      sh -c 'exec 3<>/dev/dri/card0; exec sleep 1000' & holder=$!
      while [ ! -e "/proc/$holder/fd/3" ]; do sleep 0.05; done
      set -- ;;
    hidden) set -- unshare -m sh -c 'mount -t tmpfs none /dev/dri && exec "$@"' sh ;;
    render-first)
      set -- unshare -m sh -c 'mount -t tmpfs none /dev/dri &&
        mknod -m 666 /dev/dri/card0 c $(tr : " " </sys/class/drm/card1/dev) &&
        mknod -m 666 /dev/dri/card1 c $(tr : " " </sys/class/drm/card0/dev) && exec "$@"' sh ;;
    *) set -- ;;
  esac
  setsid -c "$@" rigtool as $who "$BIN" <"$terminal" >"/tmp/run/$name.out" 2>"/tmp/run/$name.err" &
  pid=$!
  echo "RIG-START $name pid=$pid uptime=$(cut -d' ' -f1 /proc/uptime)"
}

report() {
  wait "$pid"
  status=$?
  echo "RIG-EXIT $name $status uptime=$(cut -d' ' -f1 /proc/uptime)"
  [ -n "$holder" ] && kill "$holder" && wait "$holder" 2>/dev/null; holder=
  sed "s/^/RIG-OUT $name: /" "/tmp/run/$name.out"
  sed "s/^/RIG-ERR $name: /" "/tmp/run/$name.err"
  rigtool text 1 4 | sed "s/^/RIG-TEXT $name: /"
  echo "RIG-STATE $name $(rigtool state /dev/tty1)"
  # The next run starts on tty1 as booted, whatever this one left.
  rigtool reset /dev/tty1 && chvt 1
  echo "RIG-DONE $name"
}

unplugged= driver=
unplug() {
  unplugged=$(readlink -f /sys/class/drm/card0/device)
  driver=$(readlink -f "$unplugged/driver")
  echo -n "${unplugged##*/}" > "$driver/unbind"
  echo "RIG-UNPLUGGED"
}
# The keyboard's own device (the PC's keyboard port, or the virtio keyboard), below its
# input device.
keyboard= keyboard_driver=
unplug_keyboard() {
  for input in /sys/class/input/input*; do
    grep -qi keyboard "$input/name" && keyboard=$(readlink -f "$input/device") && break
  done
  keyboard_driver=$(readlink -f "$keyboard/driver")
  echo -n "${keyboard##*/}" > "$keyboard_driver/unbind"
  echo "RIG-UNPLUGGED"
}
replug_keyboard() {
  echo -n "${keyboard##*/}" > "$keyboard_driver/bind"
  echo "RIG-REPLUGGED"
}

replug() {
  echo -n "${unplugged##*/}" > "$driver/bind"
  # Once its screen has its modes again, as at boot.
  while [ -z "$(cat /sys/class/drm/card0-*/modes 2>/dev/null)" ]; do sleep 0.05; done
  chgrp "$VIDEO_GID" /dev/dri/card0 && chmod 660 /dev/dri/card0
  echo "RIG-REPLUGGED"
}

echo "RIG-READY"
while :; do
  # A run started on this line ends as the line's session leader, and the line is hung up:
  # a read at that moment sees an end. The next open reads on.
  read -r command arguments <"$SERIAL" || { sleep 0.05; continue; }
  case $command in
    start) start $arguments ;;
    kill) for s in $arguments; do kill -"$s" "$pid"; sleep 0.1; done ;;
    # A switch that the console's owner does not let go waits: the session goes on meanwhile.
    chvt) (chvt "$arguments" && echo "RIG-CHVT $arguments") & ;;
    active) echo "RIG-ACTIVE $(rigtool active)" ;;
    unplug) unplug ;;
    replug) replug ;;
    unplug-keyboard) unplug_keyboard ;;
    replug-keyboard) replug_keyboard ;;
    reads) echo "RIG-READS $name $(sed -n 's/^syscr: //p' "/proc/$pid/io")" ;;
    memory) echo "RIG-MEMORY $name $(grep -E '^Vm(HWM|RSS)' "/proc/$pid/status" | tr -s '\t ' ' ' | tr '\n' ' ')" ;;
    wait) report ;;
    state) echo "RIG-STATE - $(rigtool state /dev/tty1)" ;;
    quit) break ;;
    *) [ -n "$command" ] && echo "RIG-NOTE unknown command $command" ;;
  esac
done
