#!/usr/bin/python3
"""A desktop notification service for the tests: takes org.freedesktop.Notifications on the
session bus and writes each call it gets as a JSON line to the file named by its first argument.
While the file named by its second argument exists, it answers Notify only after four seconds, as
a service that the bus has to start first may; while the one named by its third exists, it does not
read markup in a body and shows no actions.

What a user does to a notification comes through org.vantorel.TestNotifications on the same object:
Invoke(id, key) is a click on one of its actions ("default" for the notification itself), which
the service closes after telling the action; Dismiss(id) closes it alone, as its close button does."""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
USER = "org.vantorel.TestNotifications"
# The reasons of NotificationClosed.
DISMISSED = 2
CLOSED_BY_CALL = 3


class Service(dbus.service.Object):
    def __init__(self, bus, log, slow_flag, plain_flag):
        super().__init__(bus, PATH)
        self.log = log
        self.slow_flag = slow_flag
        self.plain_flag = plain_flag
        self.last_id = 0

    def record(self, **call):
        self.log.write(json.dumps(call) + "\n")
        self.log.flush()

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        if os.path.exists(self.plain_flag):
            return ["body", "icon-static"]
        return ["actions", "body", "body-markup", "icon-static"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("test-notifications", "vantorel tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout,
               reply, error):
        if replaces_id:
            nid = int(replaces_id)
        else:
            self.last_id += 1
            nid = self.last_id
        image = hints.get("image-data")
        if image is not None:
            width, height, rowstride, alpha, bits, channels, data = image
            image = dict(width=int(width), height=int(height), rowstride=int(rowstride), alpha=bool(alpha),
                         bits=int(bits), channels=int(channels), bytes=len(data),
                         opaque=sum(1 for a in bytes(data)[3::4] if a))
        self.record(call="Notify", id=nid, app_name=str(app_name), replaces_id=int(replaces_id),
                    app_icon=str(app_icon), summary=str(summary), body=str(body),
                    urgency=int(hints["urgency"]) if "urgency" in hints else None, urgency_type=type(hints.get("urgency")).__name__,
                    desktop_entry=str(hints.get("desktop-entry", "")), image=image,
                    actions=[str(a) for a in actions], expire_timeout=int(expire_timeout))
        if os.path.exists(self.slow_flag):
            GLib.timeout_add(4000, lambda: reply(dbus.UInt32(nid)) and False)
        else:
            reply(dbus.UInt32(nid))

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.record(call="CloseNotification", id=int(nid))
        self.NotificationClosed(nid, dbus.UInt32(CLOSED_BY_CALL))

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, key):
        pass

    @dbus.service.method(USER, in_signature="us", out_signature="")
    def Invoke(self, nid, key):
        self.ActionInvoked(dbus.UInt32(nid), key)
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(DISMISSED))

    @dbus.service.method(USER, in_signature="u", out_signature="")
    def Dismiss(self, nid):
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(DISMISSED))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = open(sys.argv[1], "a", encoding="utf-8")
    service = Service(bus, log, sys.argv[2], sys.argv[3])
    # Named last, so whoever waits for the name finds the service ready.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
