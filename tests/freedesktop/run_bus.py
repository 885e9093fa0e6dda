#!/usr/bin/python3
"""Runs a test program on a private session bus with a chosen notification server.

    run_bus.py --setup SETUP [--screenshot PNG] -- PROGRAM ARGS...

mock      python3-dbusmock's notification_daemon, capabilities "actions body body-markup"
noserver  the bus alone: nobody owns org.freedesktop.Notifications, nothing is activated
silent    a server that owns the name and never answers
hungbus   a bus socket that takes connections and never answers
spawnfail the bus would start a server for the name, but the server fails to start
handover  a server of the tests' own that never answers CloseNotification and, on request,
          hands the name to a second connection of its own (org.vexal.Test.HandOver)
nobus     no session bus at all
dunst     dunst on an Xvfb display; the program may take a screenshot to $VEXAL_SCREENSHOT
dunst-default
          the same with dunst's default configuration
notification-daemon, mate-notification-daemon, xfce4-notifyd, lxqt-notificationd
          that server on an Xvfb display, likewise

A real server that is not installed skips the test: exit 77, with a message saying which.

The user's own bus is never touched: the bus has its own configuration without activation and
its own socket folder, and $XDG_RUNTIME_DIR points into a temporary folder. Every process
started here is ended when the program ends, when this script is stopped, and (through the
parent-death signal) when this script is killed. A process that the program leaves behind in
its process group (a forked child that never ended) fails the run within LEFTOVER_SECONDS and
is killed: it would otherwise hold the test's output open until CTest's timeout.
"""
import argparse
import ctypes
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STARTUP_SECONDS = 15
PROGRAM_SECONDS = 100
LEFTOVER_SECONDS = 10
NAME = "org.freedesktop.Notifications"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# A server that takes the name and then never reads a message.
SILENT_SERVER = """
import dbus, sys, time
bus = dbus.bus.BusConnection(sys.argv[1])
bus.request_name(sys.argv[2])
while True:
    time.sleep(3600)
"""

# A bus that accepts connections and then says nothing, not even to the authentication.
HUNG_BUS = """
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(16)
held = []
while True:
    held.append(server.accept()[0])
"""

# The bus starts this for the name, and it ends at once.
SPAWN_SERVICE = """[D-BUS Service]
Name=org.freedesktop.Notifications
Exec=/bin/false
"""

# Two connections, each a server that numbers its notifications from its own base (1, 101),
# replaces in place, and never answers CloseNotification; the first owns the name until the
# test asks for the hand-over. Closes() lists the ids that either was asked to close.
HANDOVER_SERVER = """
import dbus, dbus.service, sys
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
closes = []

class Server(dbus.service.Object):
    def __init__(self, connection, base):
        dbus.service.Object.__init__(self, connection, PATH)
        self.next_id = base

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        if replaces:
            return replaces
        self.next_id += 1
        return self.next_id - 1

    @dbus.service.method(NAME, in_signature="u", out_signature="",
                         async_callbacks=("answer", "fail"))
    def CloseNotification(self, id, answer, fail):
        closes.append(int(id))  # and no answer, ever

    @dbus.service.method("org.vexal.Test", in_signature="", out_signature="")
    def HandOver(self):
        first.release_name(NAME)
        second.request_name(NAME)

    @dbus.service.method("org.vexal.Test", in_signature="", out_signature="au")
    def Closes(self):
        return dbus.Array(closes, signature="u")

first = dbus.bus.BusConnection(sys.argv[1])
second = dbus.bus.BusConnection(sys.argv[1])
servers = [Server(first, 1), Server(second, 101)]
first.request_name(NAME)
GLib.MainLoop().run()
"""

DUNST_CONFIG = """[global]
    font = DejaVu Sans 12
    width = 420
    origin = top-right
    offset = 20x20
    frame_width = 2
    frame_color = "#8CA0C8"
    corner_radius = 6
    padding = 12
    horizontal_padding = 12
    markup = full
    format = "<b>%a</b>\\n<b>%s</b>\\n%b"
    show_age_threshold = -1
    mouse_left_click = do_action, close_current
[urgency_normal]
    background = "#1E2233"
    foreground = "#E8ECF4"
    timeout = 0
"""

# The real servers: how each is started, given its configuration file's path.
REAL_SERVERS = {
    "dunst": lambda config: ["dunst", "-config", config],
    "dunst-default": lambda config: ["dunst", "-config", "/dev/null"],  # dunst's own defaults
    "notification-daemon": lambda config: ["/usr/lib/notification-daemon/notification-daemon"],
    "mate-notification-daemon": lambda config: ["/usr/lib/mate-notification-daemon/mate-notification-daemon"],
    "xfce4-notifyd": lambda config: [next(iter(glob.glob("/usr/lib/*/xfce4/notifyd/xfce4-notifyd")),
                                          "/usr/lib/xfce4/notifyd/xfce4-notifyd")],
    "lxqt-notificationd": lambda config: ["lxqt-notificationd"],
}
SKIP = 77

children = []


def die_with_parent():
    os.setsid()
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start(args, env, **kwargs):
    child = subprocess.Popen(args, env=env, preexec_fn=die_with_parent, **kwargs)
    children.append(child)
    return child


def stop_all():
    for child in reversed(children):
        if child.poll() is None:
            try:
                os.killpg(child.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    deadline = time.monotonic() + 3
    for child in reversed(children):
        try:
            child.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            child.wait()


def reap_leftovers(group):
    """Waits for what is left of the program's process group, at most LEFTOVER_SECONDS, then
    kills it. Its orphans come to this script, the subreaper. True when something had to be
    killed."""
    deadline = time.monotonic() + LEFTOVER_SECONDS
    killed = False
    while True:
        try:
            pid, _ = os.waitpid(-group, os.WNOHANG)
        except ChildProcessError:
            return killed
        if pid:
            continue
        if not killed and time.monotonic() > deadline:
            try:
                os.killpg(group, signal.SIGKILL)
            except ProcessLookupError:
                pass
            killed = True
        time.sleep(0.02)


def wait_for_name(address, name):
    import dbus
    bus = dbus.bus.BusConnection(address)
    deadline = time.monotonic() + STARTUP_SECONDS
    try:
        while time.monotonic() < deadline:
            if bus.name_has_owner(name):
                return
            for child in children:
                if child.poll() is not None:
                    sys.exit(f"run_bus: {child.args[0]} ended early with {child.returncode}")
            time.sleep(0.05)
    finally:
        bus.close()
    sys.exit(f"run_bus: nobody took {name} within {STARTUP_SECONDS} s")


def start_bus(folder, env, services=None):
    config = os.path.join(folder, "bus.conf")
    text = BUS_CONFIG.format(folder=folder)
    if services:
        text = text.replace("</busconfig>", f"  <servicedir>{services}</servicedir>\n</busconfig>")
    with open(config, "w") as out:
        out.write(text)
    bus = start(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                env, stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        sys.exit("run_bus: dbus-daemon gave no address")
    return address


def start_xvfb(env, screen):
    read_end, write_end = os.pipe()
    start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
          env, pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        sys.exit("run_bus: Xvfb gave no display")
    return ":" + number


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True,
                        choices=["mock", "noserver", "silent", "hungbus", "spawnfail", "handover",
                                 "nobus"] + list(REAL_SERVERS))
    parser.add_argument("--screenshot")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    program = options.program[1:] if options.program[:1] == ["--"] else options.program
    if not program:
        parser.error("no program to run")

    if options.setup in REAL_SERVERS:
        server = REAL_SERVERS[options.setup]("")[0]
        if not shutil.which(server):
            print(f"run_bus: skipped: {server} is not installed", file=sys.stderr)
            return SKIP

    folder = tempfile.mkdtemp(prefix="vexal-bus-")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY")}
    env["XDG_RUNTIME_DIR"] = os.path.join(folder, "run")
    env["XDG_DATA_HOME"] = os.path.join(folder, "data")
    env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env["VEXAL_TEST_BUS_SETUP"] = options.setup
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(36, 1)  # PR_SET_CHILD_SUBREAPER
    try:
        python = "/usr/bin/python3"
        if options.setup == "hungbus":
            socket_path = os.path.join(folder, "hung")
            start([python, "-c", HUNG_BUS, socket_path], env)
            deadline = time.monotonic() + STARTUP_SECONDS
            while not os.path.exists(socket_path):
                if time.monotonic() > deadline:
                    sys.exit("run_bus: the hung bus did not start")
                time.sleep(0.05)
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket_path
        elif options.setup == "spawnfail":
            services = os.path.join(folder, "services")
            os.makedirs(services)
            with open(os.path.join(services, NAME + ".service"), "w") as out:
                out.write(SPAWN_SERVICE)
            env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(folder, env, services)
        elif options.setup != "nobus":
            env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(folder, env)
        if options.setup == "mock":
            start([python, "-m", "dbusmock", "--template", "notification_daemon",
                   "-p", '{"capabilities": "actions body body-markup"}'],
                  env, stdout=subprocess.DEVNULL)
            wait_for_name(env["DBUS_SESSION_BUS_ADDRESS"], NAME)
        elif options.setup == "silent":
            start([python, "-c", SILENT_SERVER, env["DBUS_SESSION_BUS_ADDRESS"], NAME], env)
            wait_for_name(env["DBUS_SESSION_BUS_ADDRESS"], NAME)
        elif options.setup == "handover":
            start([python, "-c", HANDOVER_SERVER, env["DBUS_SESSION_BUS_ADDRESS"]], env)
            wait_for_name(env["DBUS_SESSION_BUS_ADDRESS"], NAME)
        elif options.setup in REAL_SERVERS:
            config = os.path.join(folder, "dunstrc")
            with open(config, "w") as out:
                out.write(DUNST_CONFIG)
            server = REAL_SERVERS[options.setup](config)
            # lxqt-notificationd places a bubble taller than the screen's free height nowhere.
            env["DISPLAY"] = start_xvfb(env, "800x300x24" if options.setup == "lxqt-notificationd" else "800x170x24")
            env["NO_AT_BRIDGE"] = "1"  # GTK would look for an accessibility bus that is not there
            start(server, env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for_name(env["DBUS_SESSION_BUS_ADDRESS"], NAME)
            if options.screenshot:
                env["VEXAL_SCREENSHOT"] = options.screenshot
        test = start(program, env)
        try:
            code = test.wait(timeout=PROGRAM_SECONDS)
        except subprocess.TimeoutExpired:
            print(f"run_bus: {program[0]} took longer than {PROGRAM_SECONDS} s", file=sys.stderr)
            os.killpg(test.pid, signal.SIGKILL)
            test.wait()
            reap_leftovers(test.pid)
            return 1
        if reap_leftovers(test.pid):
            print(f"run_bus: {program[0]} left a process that was still running {LEFTOVER_SECONDS} s "
                  "after it ended", file=sys.stderr)
            return code or 1
        return code
    finally:
        stop_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
