#!/usr/bin/python3
"""A login manager on a private system bus for the keep-awake tests.

Usage: fake_logind.py <folder>
  Starts a bus daemon listening on <folder>/bus (the tests point DBUS_SYSTEM_BUS_ADDRESS at
  "unix:path=<folder>/bus") and owns org.freedesktop.login1 on it. Manager.Inhibit hands out the
  write end of a pipe, as the real manager does, and refuses the kinds and modes it refuses; each
  granted call is written to <folder>/logind.log as "Inhibit <what> <mode>", and "close <what>"
  when the caller has closed its end.
Prints "PORT 0" once the name is owned (there is no port); ends when stdin closes.
"""

import os
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
INTERFACE = "org.freedesktop.login1.Manager"
KINDS = ("shutdown", "sleep", "idle", "handle-power-key", "handle-suspend-key",
         "handle-hibernate-key", "handle-lid-switch", "handle-reboot-key")
MODES = ("block", "block-weak", "delay")


class InvalidArgs(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.InvalidArgs"


class Manager(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, PATH)
        self.log_path = log_path

    def log(self, line):
        with open(self.log_path, "a") as log:
            log.write(line + "\n")

    @dbus.service.method(INTERFACE, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        # Refused as the real manager refuses them.
        kinds = what.split(":")
        if not what or any(kind not in KINDS for kind in kinds):
            raise InvalidArgs("Invalid what argument %s" % what)
        if mode not in MODES:
            raise InvalidArgs("Invalid mode argument %s" % mode)
        if mode == "delay" and any(kind not in ("sleep", "shutdown") for kind in kinds):
            raise InvalidArgs("Delay inhibitors only supported for shutdown and sleep")
        read_end, write_end = os.pipe()
        self.log("Inhibit %s %s" % (what, mode))

        def closed(fd, condition):
            os.close(fd)
            self.log("close %s" % what)
            return False

        GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, closed)
        handed = dbus.types.UnixFd(write_end)  # a copy travels with the reply
        os.close(write_end)
        return handed


def main():
    folder = sys.argv[1]
    address = "unix:path=" + os.path.join(folder, "bus")
    daemon = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=" + address],
        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        daemon.stdout.readline()  # the daemon listens once it prints its address
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        bus = dbus.bus.BusConnection(address)
        name = dbus.service.BusName(SERVICE, bus)
        manager = Manager(bus, os.path.join(folder, "logind.log"))
        loop = GLib.MainLoop()
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                          lambda fd, condition: loop.quit() or False)
        print("PORT 0", flush=True)
        loop.run()
        del manager, name
    finally:
        daemon.terminate()
        daemon.wait()


if __name__ == "__main__":
    main()
