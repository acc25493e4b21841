#!/usr/bin/env python3
"""Walks the windows program's accessibility tree over AT-SPI, as a screen
reader sees it: the password window's boxes and buttons, their names,
roles and Tab order, then (after the password is typed) the main window's.
Run by scripts/accessibility, which starts Xvfb, a D-Bus session and the
program; typing goes through xdotool."""
import subprocess
import sys
import time

import pyatspi

failures = []


def check(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, wanted {wanted!r}")


def wait_for(find, what, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"accessibility: {what} did not appear")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.lower() == "varnelle":
            return app
    return None


def controls(node):
    """Every control under node: (role name, name, states)."""
    found = []
    for child in node:
        if child is None:
            continue
        found.append(child)
        found.extend(controls(child))
    return found


def by_role(app, role):
    return [c for c in controls(app) if c.getRole() == role]


def focused(app):
    for c in controls(app):
        if c.getState().contains(pyatspi.STATE_FOCUSED):
            return c
    return None


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "50", *keys], check=True)


app = wait_for(application, "the program on the accessibility bus")
boxes = wait_for(lambda: by_role(app, pyatspi.ROLE_PASSWORD_TEXT), "the password box")
# The confirmation box exists from the start, below the window's edge.
check("password boxes", sorted(b.name for b in boxes), ["Confirm password", "Password"])
check("password window buttons", [b.name for b in by_role(app, pyatspi.ROLE_PUSH_BUTTON)], ["Ok", "Ok"])
first = wait_for(lambda: focused(app), "the focus in the password window")
check("first focus", (first.getRole(), first.name), (pyatspi.ROLE_PASSWORD_TEXT, "Password"))
order = []
previous = first
for _ in range(4):
    key("Tab")
    # The focus moves to the next control: wait for it to leave this one.
    previous = wait_for(lambda: (lambda f: f if f is not None and f != previous else None)(focused(app)),
                        "the focus moving on Tab")
    order.append(previous.name)
check("Tab order", order, ["Ok", "Confirm password", "Ok", "Password"])

subprocess.run(["xdotool", "type", "--delay", "50", "Secret#1"], check=True)
key("Tab", "Tab")
subprocess.run(["xdotool", "type", "--delay", "50", "Secret#1"], check=True)
key("Tab", "space")
wait_for(lambda: any(b.name == "Encrypt a File" for b in by_role(application() or app, pyatspi.ROLE_PUSH_BUTTON)),
         "the main window")
app = application()
buttons = sorted(b.name for b in by_role(app, pyatspi.ROLE_PUSH_BUTTON) if b.getState().contains(pyatspi.STATE_SHOWING))
check("main window buttons", buttons, ["Decrypt a File", "Encrypt a File", "Quit"])
pictures = [p for p in by_role(app, pyatspi.ROLE_IMAGE) if p.getState().contains(pyatspi.STATE_SHOWING)]
check("pictures", [p.name for p in pictures], ["", ""])
now = wait_for(lambda: focused(app), "the focus in the main window")
check("main window first focus", now.name, "Quit")

if failures:
    print("accessibility: FAILED\n  " + "\n  ".join(failures))
    sys.exit(1)
print("accessibility: both windows' names, roles and Tab order are as laid out")
