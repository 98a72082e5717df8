"""The desktops' D-Bus services for the end-to-end tests, spoken from inside a compositor's
private session bus as its user (a session bus takes no other user): mutter's display
configuration, screen cast and remote desktop, and kwin's screenshots. Run by mutter_rig.py and
kwin_rig.py with Debian's own Python, it reads one JSON request a line and answers each with one
JSON line: {"ok": ...} or {"error": "..."}.

Requests:
  {"op": "monitors", "scales": [S, ...]}   mutter: its monitors side by side at these scales
  {"op": "state"}                          mutter: the layout mode and each logical monitor
  {"op": "start"}                          mutter: a remote desktop session with a screen cast
                                           of every monitor
  {"op": "shot", "monitor": I, "path": P}  mutter: monitor I's next frame as raw RGB into P
  {"op": "key", "keysym": K, "down": B}    mutter: a key pressed or released
  {"op": "kwin_shot", "path": P}           kwin: the whole workspace in device pixels, BGRA
                                           (at the largest scale of its outputs); with
                                           "screen": NAME, that output alone, at its own
  {"op": "kwin_script", "path": P}         kwin: runs the script in file P once
"""
import json
import os
import subprocess
import sys
import time

from gi.repository import Gio, GLib

DC = "org.gnome.Mutter.DisplayConfig"
RD = "org.gnome.Mutter.RemoteDesktop"
SC = "org.gnome.Mutter.ScreenCast"
TIMEOUT_MS = 10000

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
session = {}


def call(name, path, interface, method, args=None, reply=None):
    result = bus.call_sync(name, path, interface, method, args,
                           GLib.VariantType(reply) if reply else None,
                           Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
    return result.unpack() if result is not None else None


def state():
    return call(DC, "/org/gnome/Mutter/DisplayConfig", DC, "GetCurrentState")


def monitors(scales):
    serial, physical, _, properties = state()
    # Laid out in device pixels or in units, as the layout mode says (1 logical, 2 physical).
    logical = properties.get("layout-mode", 1) == 1
    placed, x = [], 0
    for monitor, scale in zip(physical, scales):
        connector = monitor[0][0]
        mode = next(m for m in monitor[1] if m[6].get("is-current"))
        placed.append((x, 0, float(scale), 0, x == 0, [(connector, mode[0], {})]))
        x += round(mode[1] / scale) if logical else mode[1]
    call(DC, "/org/gnome/Mutter/DisplayConfig", DC, "ApplyMonitorsConfig",
         GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, placed, {})))
    return describe()


def describe():
    _, _, logical_monitors, properties = state()
    return {"layout_mode": properties.get("layout-mode", 1),
            "monitors": [[m[0], m[1], m[2]] for m in logical_monitors]}


def start():
    rd = call(RD, "/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession", None, "(o)")[0]
    sid = call(RD, rd, "org.freedesktop.DBus.Properties", "Get",
               GLib.Variant("(ss)", (RD + ".Session", "SessionId")), "(v)")[0]
    sc = call(SC, "/org/gnome/Mutter/ScreenCast", SC, "CreateSession",
              GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", sid)},)),
              "(o)")[0]
    nodes = {}
    streams = []
    for monitor in state()[1]:
        stream = call(SC, sc, SC + ".Session", "RecordMonitor",
                      GLib.Variant("(sa{sv})", (monitor[0][0],
                                                {"cursor-mode": GLib.Variant("u", 0)})),
                      "(o)")[0]
        streams.append(stream)
        bus.signal_subscribe(None, SC + ".Stream", "PipeWireStreamAdded", stream, None,
                             Gio.DBusSignalFlags.NONE,
                             lambda *a: nodes.__setitem__(a[2], a[5].unpack()[0]))
    call(RD, rd, RD + ".Session", "Start")
    context = GLib.MainContext.default()
    deadline = time.monotonic() + 10
    while len(nodes) < len(streams) and time.monotonic() < deadline:
        context.iteration(True)
    if len(nodes) < len(streams):
        raise RuntimeError("the screen cast's streams never came")
    session.update(rd=rd, nodes=[nodes[s] for s in streams])
    return len(streams)


def shot(monitor, path):
    node = session["nodes"][monitor]
    subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={node}", "num-buffers=1",
                    "!", "videoconvert", "!", "video/x-raw,format=RGB", "!",
                    "filesink", f"location={path}"], check=True, capture_output=True, timeout=20)
    _, physical, _, _ = state()
    mode = next(m for m in physical[monitor][1] if m[6].get("is-current"))
    return [mode[1], mode[2]]


def key(keysym, down):
    call(RD, session["rd"], RD + ".Session", "NotifyKeyboardKeysym",
         GLib.Variant("(ub)", (keysym, down)))
    return True


def kwin_shot(path, screen=None):
    read, write = os.pipe()
    fds = Gio.UnixFDList.new_from_array([write])
    options = {"native-resolution": GLib.Variant("b", True),
               "include-cursor": GLib.Variant("b", False)}
    method, args = (("CaptureWorkspace", GLib.Variant("(a{sv}h)", (options, 0)))
                    if screen is None else
                    ("CaptureScreen", GLib.Variant("(sa{sv}h)", (screen, options, 0))))
    result, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method, args,
        GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, TIMEOUT_MS, fds, None)
    os.close(write)
    with os.fdopen(read, "rb") as f, open(path, "wb") as out:
        out.write(f.read())
    meta = result.unpack()[0]
    return [meta["width"], meta["height"], meta["stride"], meta["format"]]


def kwin_script(path):
    scripting = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")
    name = "balls-tests"
    call(*scripting, "unloadScript", GLib.Variant("(s)", (name,)))
    number = call(*scripting, "loadScript", GLib.Variant("(ss)", (path, name)), "(i)")[0]
    call("org.kde.KWin", f"/{number}", "org.kde.kwin.Script", "run")  # kwin 5's path
    return number


OPS = {"monitors": lambda r: monitors(r["scales"]), "state": lambda r: describe(),
       "start": lambda r: start(), "shot": lambda r: shot(r["monitor"], r["path"]),
       "key": lambda r: key(r["keysym"], r["down"]),
       "kwin_shot": lambda r: kwin_shot(r["path"], r.get("screen")),
       "kwin_script": lambda r: kwin_script(r["path"])}


def main():
    for line in sys.stdin:
        request = json.loads(line)
        try:
            answer = {"ok": OPS[request["op"]](request)}
        except Exception as e:  # told to the test, which fails with it
            answer = {"error": f"{type(e).__name__}: {e}"}
        print(json.dumps(answer), flush=True)


if __name__ == "__main__":
    main()
