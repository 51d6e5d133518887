#!/usr/bin/python3
"""The desktop program as a screen reader and a keyboard meet it.

    accessibility.py ZOT_UPDATE ZOT_LOGGER_SIM

Runs on a private X server with a window manager and a session bus (see
framed.sh). Reads the main window over the accessibility bus (AT-SPI, as
Orca does): names, the label's relation, mnemonics, the progress bar's value.
Then updates the simulated logger by keyboard alone: Alt+U, Enter to the
question, Enter to the message, with the record of runs so near the file
size limit that its new line cannot fit: the program must live on and leave
the record as it was. Prints each problem; exits 1 if there is one.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

import pyatspi

problems = []


def check(ok, what):
    if not ok:
        problems.append(what)
        print("problem:", what, flush=True)


def within(seconds, find):
    """What find returns once it is something, or None after the seconds."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    return None


def wait_for(find, seconds, what):
    found = within(seconds, find)
    if not found:
        raise SystemExit(f"gave up waiting for {what}")
    return found


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(node, role, name=None):
    """The first such node that is showing (hidden windows stay in the tree)."""
    for child in descendants(node):
        if child.getRole() == role and (name is None or child.name == name) and \
                child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


def key_binding(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return ""
    return " ".join(action.getKeyBinding(i) for i in range(action.nActions))


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def activate(title):
    """Asks the window manager to activate the shown window of this title."""
    try:
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$", "windowactivate", "--sync"],
                              stderr=subprocess.DEVNULL, timeout=5).returncode == 0
    except subprocess.TimeoutExpired:
        return False


FILE_SIZE_LIMIT = 64 * 1024


def record_near_the_limit(state):
    """A record of runs with room for less than one more line; its bytes."""
    record = os.path.join(state, "zot-update", "runs.jsonl")
    os.makedirs(os.path.dirname(record))
    filler = ('{"filler": "' + "x" * (FILE_SIZE_LIMIT - 200) + '"}\n').encode()
    with open(record, "wb") as file:
        file.write(filler)
    return record, filler


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def main():
    program, simulator = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp()
    link = os.path.join(folder, "ttyUSB-SIM")
    sim = subprocess.Popen([simulator, "--link", link, "--quiet"], stdout=subprocess.PIPE, text=True)
    sim.stdout.readline()  # "ready PATH"
    state = os.path.join(folder, "state")
    record, record_bytes = record_near_the_limit(state)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", XDG_STATE_HOME=state)
    window = None
    try:
        window = subprocess.Popen([program, "port:" + link], env=env, preexec_fn=limit_file_size)
        app = wait_for(lambda: application("Zot"), 20, "the program on the accessibility bus")
        frame = wait_for(lambda: find(app, pyatspi.ROLE_FRAME, "ZOT WiFi-Q8R Firmware Update"), 20, "the main window")

        # On Linux a combo box is named by its label's relation; its own name
        # is its text, here the port that port:NAME offered.
        port = wait_for(lambda: find(frame, pyatspi.ROLE_COMBO_BOX), 10, "the port box")
        check(port.name == link, f"the port box shows {port.name!r}")
        if port:
            labels = [t.name for r in port.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                      for t in (r.getTarget(i) for i in range(r.getNTargets()))]
            check("Comport:" in labels, f"the port box is labelled by {labels}, not by Comport:")
            check(port.description != "", "the port box has no description")
        bar = find(frame, pyatspi.ROLE_PROGRESS_BAR)
        check(bar is not None and bar.name == "Update progress", "the progress bar has no name")
        for name, letter in (("Update", "u"), ("Close", "c")):
            button = find(frame, pyatspi.ROLE_PUSH_BUTTON, name)
            check(button is not None, f"no button named {name}")
            if button is not None:
                check(letter in key_binding(button).lower(), f"{name} has no mnemonic: {key_binding(button)!r}")
        menu = find(frame, pyatspi.ROLE_MENU_ITEM, "Info v2021-07-01")
        check(menu is not None and "i" in key_binding(menu).lower(), "the Info menu has no mnemonic")
        # Whether and when a window manager activates a new window is its own
        # rule (focus-stealing prevention, load); activate it as a click
        # would, then ask which control inside has the keyboard.
        check(within(20, lambda: activate("ZOT WiFi-Q8R Firmware Update")), "the main window cannot be activated")
        check(within(10, lambda: port.getState().contains(pyatspi.STATE_FOCUSED)),
              "the port box does not start focused")

        # A whole update by keyboard alone.
        key("alt+u")
        question = wait_for(lambda: find(app, pyatspi.ROLE_DIALOG, "Confirm") or find(app, pyatspi.ROLE_ALERT, "Confirm"),
                            20, "the question")
        check(question is not None, "no question")
        key("Return")
        values = set()

        def message():
            if bar is not None:
                values.add(bar.queryValue().currentValue)
            return find(app, pyatspi.ROLE_DIALOG, "Information")

        info = wait_for(message, 120, "the message at the end of the update")
        text = " ".join(n.queryText().getText(0, -1) for n in descendants(info)
                        if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PARAGRAPH))
        check("succesfully completed" in text, f"the message says {text!r}")
        check(len(values) > 2, f"the progress bar's value was read as {sorted(values)}")
        key("Return")
        wait_for(lambda: find(app, pyatspi.ROLE_DIALOG, "Information") is None, 20, "the message to close")
        key("alt+c")
        window.wait(20)
        check(window.returncode == 0, f"the program ended with {window.returncode}")
        with open(record, "rb") as file:
            check(file.read() == record_bytes, "the record of runs was changed by a line that did not fit")
    finally:
        # Nothing of the test may outlive it: the X server waits for them.
        if window is not None and window.poll() is None:
            window.kill()
        sim.kill()
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
