#!/usr/bin/env python3
"""Click on the tray item -> panel on the screen, on real desktops.

Run as root (the helper needs it) from the source folder, after building
Ventiq, com.quillmoor.ventiq.helper-test and ventiq-smcsim:

  bench/desktop_click.py --build build/dev --rounds 10 --desktops x11,sway,gnome

x11   Xvfb with a tint2 tray (XEmbed), clicks with xdotool.
sway  headless sway with waybar's tray (StatusNotifierItem) as the test
      user ventiq-desktop (the tests make it), wayvnc for the seat's pointer,
      clicks with swaymsg.
gnome GNOME Shell nested in its own Xvfb with the AppIndicator extension's
      tray (StatusNotifierItem), clicks with xdotool. There a single click
      opens the item's menu and a double click opens the panel, so a round
      double-clicks and is timed from the first press; Escape closes it.

Each round clicks the item and measures the time until the panel's window
is there (X: mapped, sway: in the tree) and until a screenshot of its area
shows the panel drawn (the panel's own background at its centre row; the
screenshot's own cost is included, so this is an upper bound). Then a click
elsewhere closes it. Prints the median and the worst round per desktop.
GNOME lists its windows to no outside program and shows a window only with
its first frame, fading it in: there the window is there when its first
frame changes the panel's centre row, and drawn when the row shows the
panel's background.
"""
import argparse
import json
import os
import pwd
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_soak import PANEL_WIDTH, SurfaceRun, is_icon, is_panel, until  # noqa: E402

# The panel's card colour (PanelStyle::background at 100 %), with some slack
# for the translucent corners and the compositor's rounding.
PANEL_BG = (28, 28, 34)


def near(rgb, ref, slack=12):
    return all(abs(a - b) <= slack for a, b in zip(rgb, ref))


def pixel(png_path, x, y):
    """One pixel of a PNG, through ImageMagick."""
    out = subprocess.run(["convert", png_path, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                          f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]", "info:"],
                         capture_output=True, text=True).stdout
    return tuple(int(v) for v in out.split(",")) if out.count(",") == 2 else (-1, -1, -1)


def x11_rounds(build, rounds, shots):
    run = SurfaceRun(build, "click-bench", shots)
    d = run.desktop
    results = []
    try:
        _, icon = until(lambda: d.find(is_icon), 30, "the tray item")
        shot = os.path.join(run.dir, "area.png")
        for _ in range(rounds):
            t0 = time.monotonic()
            d.click(icon["X"] + icon["WIDTH"] // 2, icon["Y"] + icon["HEIGHT"] // 2)
            _, panel = until(lambda: d.find(is_panel), 10, "the panel")
            mapped = time.monotonic() - t0
            while True:
                subprocess.run(["import", "-window", "root", "-crop",
                                f"{PANEL_WIDTH}x1+{panel['X']}+{panel['Y'] + panel['HEIGHT'] // 2}", shot],
                               env=d.env, stderr=subprocess.DEVNULL)
                if near(pixel(shot, PANEL_WIDTH // 2, 0), PANEL_BG) or time.monotonic() - t0 > 10:
                    break
            results.append((mapped, time.monotonic() - t0))
            d.click(1000, 700)
            until(lambda: not d.find(is_panel), 10, "the closed panel")
            time.sleep(0.5)
    finally:
        run.stop()
    return results


class Sway:
    """The recipe of testing/SwaySession: sway, wayvnc and waybar as the
    test user, a session bus both users may use."""

    def __init__(self, directory):
        user = pwd.getpwnam("ventiq-desktop")
        self.uid, gid = user.pw_uid, user.pw_gid
        self.runtime = os.path.join(directory, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        conf = os.path.join(directory, "conf")
        os.makedirs(conf)
        with open(os.path.join(conf, "sway"), "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800 position 0 0\nxwayland disable\n"
                    "default_border none\ndefault_floating_border none\nfocus_follows_mouse no\n")
        with open(os.path.join(conf, "waybar"), "w") as f:
            json.dump({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
                       "tray": {"icon-size": 22, "spacing": 8}}, f)
        with open(os.path.join(conf, "waybar.css"), "w") as f:
            f.write("* { border: none; border-radius: 0; min-height: 0; }\n"
                    "window#waybar { background: #202024; }\n#tray { padding: 0 8px; }\n")
        with open(os.path.join(conf, "bus.conf"), "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n<busconfig><type>session</type>'
                    f'<listen>unix:path={self.runtime}/bus</listen><auth>EXTERNAL</auth>'
                    '<policy context="default"><allow user="*"/><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        for root, dirs, files in os.walk(directory):
            for name in dirs + files:
                os.chown(os.path.join(root, name), self.uid, gid)
        os.chown(directory, self.uid, gid)
        self.procs = []
        self.bus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address",
                                     "--config-file=" + os.path.join(conf, "bus.conf")], stdout=subprocess.PIPE,
                                    text=True)
        self.procs.append(self.bus)
        self.bus_address = self.bus.stdout.readline().strip()
        base = {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
                "DBUS_SESSION_BUS_ADDRESS": self.bus_address}
        self.start(["sway", "-c", os.path.join(conf, "sway")],
                   dict(base, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_HEADLESS_OUTPUTS="1"))
        until(lambda: self.entry("wayland-") and self.entry("sway-ipc."), 20, "sway")
        self.display, self.ipc = self.entry("wayland-"), self.entry("sway-ipc.")
        self.user_env = dict(base, WAYLAND_DISPLAY=self.display)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.start(["wayvnc", "127.0.0.1", str(port)], self.user_env)
        until(lambda: any(seat["capabilities"] & 1 for seat in json.loads(self.msg("-t", "get_seats") or "[]")), 15,
              "the seat's pointer")
        self.start(["waybar", "-c", os.path.join(conf, "waybar"), "-s", os.path.join(conf, "waybar.css")],
                   self.user_env)
        until(lambda: "true" in subprocess.run(
            ["dbus-send", "--bus=" + self.bus_address, "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.kde.StatusNotifierWatcher"],
            capture_output=True, text=True).stdout, 20, "waybar's tray")

    def start(self, argv, env):
        uid = self.uid

        def become():
            os.setgid(uid)
            os.setuid(uid)
        self.procs.append(subprocess.Popen(argv, env=env, preexec_fn=become, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))

    def entry(self, prefix):
        for name in os.listdir(self.runtime):
            if name.startswith(prefix) and not name.endswith(".lock"):
                return os.path.join(self.runtime, name)
        return None

    def msg(self, *args):
        r = subprocess.run(["swaymsg", "-s", self.ipc, *args], capture_output=True, text=True)
        return r.stdout if r.returncode == 0 else None

    def click(self, x, y):
        self.msg("seat", "seat0", "cursor", "set", str(x), str(y))
        self.msg("seat", "seat0", "cursor", "press", "button1")
        self.msg("seat", "seat0", "cursor", "release", "button1")

    def grim(self, path, region=None):
        subprocess.run(["grim", *(["-g", region] if region else []), path], env=self.user_env,
                       stderr=subprocess.DEVNULL)

    def windows(self, pid):
        found = []

        def visit(node):
            if node.get("pid") == pid and node.get("visible"):
                found.append(node["rect"])
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                visit(child)
        visit(json.loads(self.msg("-t", "get_tree") or "{}"))
        return found

    def close(self):
        end(self.procs)


def end(procs):
    """Ends the processes a desktop started, the last started first."""
    for p in reversed(procs):
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def sway_rounds(build, rounds, shots):
    directory = tempfile.mkdtemp(prefix="ventiq-sway-bench-")
    desktop = Sway(directory)
    run = None
    results = []
    try:
        run = SurfaceRun(build, "headless", shots)
        # The same machine and helper, the application under sway instead.
        run.app.terminate()
        run.app.wait(10)
        env = dict(os.environ, XDG_RUNTIME_DIR=desktop.runtime, WAYLAND_DISPLAY=desktop.display,
                   QT_QPA_PLATFORM="wayland", DBUS_SESSION_BUS_ADDRESS=desktop.bus_address,
                   **{k: v for k, v in run_env(run).items()})
        env.pop("DISPLAY", None)
        app = subprocess.Popen([os.path.join(os.path.abspath(build), "bin", "Ventiq")], env=env,
                               stdout=subprocess.DEVNULL)
        run.app = app
        shot = os.path.join(directory, "bar.png")

        def item():
            desktop.grim(shot, "0,0 1280x30")
            for x in range(1279, 0, -1):
                if not near(pixel(shot, x, 15), (0x20, 0x20, 0x24), 2):
                    return x - 11
            return None
        x = until(item, 30, "the tray item")
        for _ in range(rounds):
            t0 = time.monotonic()
            desktop.click(x, 15)
            rect = until(lambda: next((r for r in desktop.windows(app.pid) if r["width"] == PANEL_WIDTH), None), 10,
                         "the panel")
            mapped = time.monotonic() - t0
            area = os.path.join(directory, "area.png")
            while True:
                desktop.grim(area, f"{rect['x']},{rect['y'] + rect['height'] // 2} {PANEL_WIDTH}x1")
                if near(pixel(area, PANEL_WIDTH // 2, 0), PANEL_BG) or time.monotonic() - t0 > 10:
                    break
            results.append((mapped, time.monotonic() - t0))
            desktop.click(100, 700)
            until(lambda: not desktop.windows(app.pid), 10, "the closed panel")
            time.sleep(0.5)
        desktop.grim(os.path.join(shots, "sway-bench-last.png"))
    finally:
        if run:
            run.stop()
        desktop.close()
        shutil.rmtree(directory, ignore_errors=True)
    return results


class Gnome:
    """The recipe of testing/GnomeSession: GNOME Shell nested in its own Xvfb
    with the AppIndicator extension as the tray, on private session and
    system buses, in a mount namespace where logind's seats are hidden."""

    EXTENSION = "ubuntu-appindicators@ubuntu.com"

    def __init__(self, directory, width=1280, height=800):
        self.procs = []
        home = os.path.join(directory, "home")
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        self.runtime = os.path.join(directory, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        # The keyfile backend needs no settings daemon; gsettings writes the
        # same file the shell reads. The welcome tour is taken as seen.
        settings_env = dict(os.environ, GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=config, HOME=home)
        for key, value in (("enabled-extensions", f"['{self.EXTENSION}']"), ("welcome-dialog-last-shown-version",
                                                                              "'999'")):
            subprocess.run(["gsettings", "set", "org.gnome.shell", key, value], env=settings_env, check=True,
                           stderr=subprocess.DEVNULL)
        read, write = os.pipe()
        self.procs.append(subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
                                            "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                           stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        system_bus = self.bus(directory, "system")
        self.bus_address = self.bus(directory, "session")
        self.shell = subprocess.Popen(
            ["unshare", "-m", "/bin/sh", "-c", "if [ -d /run/systemd ]; then mount -t tmpfs tmpfs /run/systemd "
             "|| exit 1; fi; exec gnome-shell --nested --wayland --no-x11"],
            env={"PATH": "/usr/bin:/bin", "DISPLAY": self.display, "XDG_RUNTIME_DIR": self.runtime, "HOME": home,
                 "XDG_CONFIG_HOME": config, "GSETTINGS_BACKEND": "keyfile", "XDG_SESSION_TYPE": "wayland",
                 "XDG_CURRENT_DESKTOP": "GNOME", "MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{width}x{height}",
                 "DBUS_SESSION_BUS_ADDRESS": self.bus_address, "DBUS_SYSTEM_BUS_ADDRESS": system_bus},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.shell)

        def tray():
            if self.shell.poll() is not None:
                raise RuntimeError("GNOME Shell ended")
            return "true" in subprocess.run(
                ["dbus-send", "--bus=" + self.bus_address, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.kde.StatusNotifierWatcher"],
                capture_output=True, text=True).stdout
        until(tray, 90, "GNOME Shell's tray")
        until(lambda: os.path.exists(os.path.join(self.runtime, "wayland-0")), 10, "the shell's Wayland socket")
        # The shell opens on the overview, which takes no keys while it
        # slides in; the desktop is behind it.
        self.xdotool("mousemove", str(width // 2), str(height // 2))
        time.sleep(3)
        self.xdotool("key", "Escape")

    def bus(self, directory, kind):
        """A private bus with everything allowed (a system bus denies by default)."""
        conf = os.path.join(directory, kind + ".conf")
        with open(conf, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f'<busconfig><type>{kind}</type><listen>unix:path={directory}/{kind}_bus</listen>'
                    '<auth>EXTERNAL</auth><standard_session_servicedirs/><policy context="default">'
                    '<allow user="*"/><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>'
                    '<allow own="*"/><allow receive_sender="*"/></policy></busconfig>\n')
        bus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address", "--config-file=" + conf],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        return bus.stdout.readline().strip()

    def app_env(self):
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "wayland-0", "QT_QPA_PLATFORM": "wayland",
                "XDG_CURRENT_DESKTOP": "GNOME", "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def screenshot(self, path, area=None):
        subprocess.run(["import", "-window", "root", *(["-crop", area] if area else []), path], env=self.env,
                       stderr=subprocess.DEVNULL)

    def close(self):
        # What the buses started on demand (the accessibility bus, the
        # calendar server) is ended first, by pid, so that its parent is
        # still there to reap it.
        started = {p.pid for p in self.procs}
        for pid in set().union(*(descendants(pid) for pid in started)) - started:
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        time.sleep(1)
        end(self.procs)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = set(), [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.add(child)
            todo.append(child)
    return found


def gnome_rounds(build, rounds, shots):
    directory = tempfile.mkdtemp(prefix="ventiq-gnome-bench-")
    desktop = None
    run = None
    results = []
    try:
        desktop = Gnome(directory)
        run = SurfaceRun(build, "headless", shots)
        run.app.terminate()
        run.app.wait(10)
        env = dict(os.environ, **desktop.app_env(), **run_env(run))
        env.pop("DISPLAY", None)
        bare = os.path.join(directory, "bare.png")
        time.sleep(2)
        desktop.screenshot(bare, "440x32+800+0")
        app = subprocess.Popen([os.path.join(os.path.abspath(build), "bin", "Ventiq")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run.app = app
        bar = os.path.join(directory, "bar.png")

        # The item: what appears in the top bar's right half, left of the
        # system menu (the clock in the middle changes by itself).
        def item():
            desktop.screenshot(bar, "440x32+800+0")
            return changed_box(bare, bar)
        time.sleep(1)
        size, left, top = until(item, 30, "the tray item")
        width, height = (int(v) for v in size.split("x"))
        x, y = 800 + int(left) + width // 2, int(top) + height // 2
        # Where the shell puts the panel: learnt from a first opening.
        desktop.xdotool("mousemove", str(x), str(y))
        time.sleep(0.5)
        desktop.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        time.sleep(3)
        full = os.path.join(shots, "gnome-bench-panel.png")
        desktop.screenshot(full)
        rect = panel_rect(full)
        if not rect:
            raise RuntimeError("a double click on the item showed no panel")
        area = os.path.join(directory, "area.png")
        row = f"{PANEL_WIDTH}x1+{rect[0]}+{rect[1] + rect[3] // 2}"

        def shown():
            desktop.screenshot(area, row)
            return near(pixel(area, PANEL_WIDTH // 2, 0), PANEL_BG)

        def close():
            desktop.xdotool("key", "Escape")
            until(lambda: not shown(), 10, "the closed panel")
        close()
        desktop.screenshot(area, row)
        closed = pixel(area, PANEL_WIDTH // 2, 0)
        for _ in range(rounds):
            time.sleep(0.5)
            desktop.xdotool("mousemove", str(x), str(y))
            # The nested shell sees the pointer arrive a moment after Xvfb.
            time.sleep(0.3)
            t0 = time.monotonic()
            desktop.xdotool("click", "--repeat", "2", "--delay", "80", "1")
            there = None
            while time.monotonic() - t0 < 10:
                desktop.screenshot(area, row)
                rgb = pixel(area, PANEL_WIDTH // 2, 0)
                if there is None and not near(rgb, closed, 2):
                    there = time.monotonic() - t0
                if near(rgb, PANEL_BG):
                    break
            drawn = time.monotonic() - t0
            results.append((there if there is not None else drawn, drawn))
            close()
    finally:
        if run:
            run.stop()
        if desktop:
            desktop.close()
        shutil.rmtree(directory, ignore_errors=True)
    return results


def changed_box(before, after):
    """The box of pixels that differ between two images, as WxH, X, Y."""
    out = subprocess.run(["convert", before, after, "-compose", "difference", "-composite", "-threshold", "0",
                          "-bordercolor", "black", "-border", "1", "-format", "%@", "info:"],
                         capture_output=True, text=True).stdout
    if "x" not in out or out.startswith("0x0"):
        return None
    size, left, top = out.split("+")
    return size, int(left) - 1, int(top) - 1


def panel_rect(png_path):
    """The panel's box in a screenshot: its own background, below the bar."""
    out = subprocess.run(["convert", png_path, "-crop", "+0+40", "+repage", "-fill", "black", "-fuzz", "4%",
                          "+opaque", "rgb(%d,%d,%d)" % PANEL_BG, "-format", "%@", "info:"],
                         capture_output=True, text=True).stdout
    if "x" not in out or out.startswith("0x0"):
        return None
    size, left, top = out.split("+")
    w, h = (int(v) for v in size.split("x"))
    return int(left), int(top) + 40, w, h


def run_env(run):
    """The machine's and the helper's entries of a SurfaceRun's application."""
    with open(f"/proc/{run.sim.pid}/environ", "rb") as f:
        entries = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
    keep = (b"VENTIQ_", b"XDG_CONFIG_HOME")
    return {k.decode(): v.decode() for k, v in entries.items() if k.startswith(keep)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/dev")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--desktops", default="x11,sway")
    args = parser.parse_args()
    shots = os.path.join(os.path.abspath(args.build), "screenshots", "click-bench")
    os.makedirs(shots, exist_ok=True)
    for name in args.desktops.split(","):
        rounds = {"x11": x11_rounds, "sway": sway_rounds, "gnome": gnome_rounds}[name](args.build, args.rounds, shots)
        mapped = [m for m, _ in rounds]
        painted = [p for _, p in rounds]
        print(f"click -> panel, {name}: window there median {1000 * statistics.median(mapped):.0f} ms "
              f"(worst {1000 * max(mapped):.0f}), drawn median {1000 * statistics.median(painted):.0f} ms "
              f"(worst {1000 * max(painted):.0f}) over {len(rounds)} rounds")


if __name__ == "__main__":
    main()
