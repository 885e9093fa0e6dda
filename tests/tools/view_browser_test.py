#!/usr/bin/python3
"""vexal-path view in a real headless browser (Debian's chromium and chromedriver, python3-selenium).

For the example map and a generated 512 x 512 octile map: loads the page, clicks a start and a goal,
checks the status names the result and that a pixel on the path has the path's colour, blocks a
tile of the path and sees the path change, plays the walk to its end, and fails on any error in the
page's console. Saves a screenshot per map under --out (and the README's picture with --docs).

usage: view_browser_test.py --tool build/x/tools/vexal-path --examples examples --out build/x/view [--docs FILE]
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

PATH_RGB = (224, 0, 0)


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_for(what, probe, timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


def start_view(tool, args):
    proc = subprocess.Popen([tool, "view"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    url = proc.stdout.readline().strip()
    if not url.startswith("http://127.0.0.1:"):
        proc.kill()
        raise Failure("vexal-path view printed %r first, not its URL; stderr: %s" % (url, proc.stderr.read()))
    return proc, url


def stop_view(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        out, err = proc.communicate(timeout=15)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise Failure("vexal-path view did not stop within 15 s of SIGTERM")
    check(proc.returncode == 0, "vexal-path view ended with %d after SIGTERM: %s" % (proc.returncode, err))
    check("stopped (SIGTERM)" in out, "no clean stop reported: %r" % out)


def browser(profile):
    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--user-data-dir=" + profile, "--disable-gpu", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--no-first-run", "--window-size=1280,800",
              "--disable-dev-shm-usage"]:
        opts.add_argument(a)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")  # chromium refuses to run as root inside its sandbox
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    # The page must be readable on a 1280 x 800 screen: that is the viewport it is tested in.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
    return driver


class Page:
    def __init__(self, driver):
        self.d = driver
        self.canvas = driver.find_element(By.ID, "map")

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def drawn(self):
        wait_for("a drawn frame", lambda: self.js("return window.vexalView.drawn()"))

    def css_point(self, x, y):
        """The offset from the canvas's centre, in CSS pixels, of tile x,y's centre."""
        return self.js("""
            const [px, py] = window.vexalView.tileToCanvas(arguments[0], arguments[1]);
            const c = document.getElementById('map'), r = c.getBoundingClientRect(), k = r.width / c.width;
            return [px * k - r.width / 2, py * k - r.height / 2];""", x, y)

    def click_tile(self, x, y):
        dx, dy = self.css_point(x, y)
        ActionChains(self.d).move_to_element_with_offset(self.canvas, int(round(dx)), int(round(dy))).click().perform()

    def pixel(self, x, y):
        return tuple(self.js("""
            const [px, py] = window.vexalView.tileToCanvas(arguments[0], arguments[1]);
            const d = document.getElementById('map').getContext('2d').getImageData(Math.floor(px), Math.floor(py), 1, 1).data;
            return [d[0], d[1], d[2]];""", x, y))

    def text(self, element_id):
        return self.d.find_element(By.ID, element_id).text

    def result(self):
        return self.js("return window.vexalView.result")

    def key(self, k):
        self.canvas.send_keys(k)

    def kind(self, x, y):
        return self.js("return window.vexalView.map.kindAt(arguments[0], arguments[1])", x, y)


def console_errors(driver):
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def ground_point(page, points):
    """A path point in the middle of the path on a tile with one floor, not the start or the goal."""
    order = sorted(range(len(points) - 1), key=lambda i: abs(i - len(points) // 2))
    for i in order:
        k = page.kind(points[i][0], points[i][1])
        if k is not None and len(k) == 1:
            return points[i]
    raise Failure("no path point on a single floor")


def run_map(driver, url, start, goal, shot, docs=None):
    driver.get(url)
    page = Page(driver)
    wait_for("the page to load its map", lambda: page.js("return window.vexalView && window.vexalView.ready"))
    page.drawn()

    # A start and a goal by clicking; the answer names its result and draws the path in red.
    page.key("f")
    page.click_tile(*start)
    wait_for("the page to ask for a goal", lambda: "goal" in page.text("status"))
    page.click_tile(*goal)
    wait_for("the find answer", lambda: page.text("status").startswith("status "))
    status = page.text("status")
    check("found" in status, "status text %r does not name the result 'found'" % status)
    first = page.result()
    check(first["status"] > 0 and first["from"][:2] == list(start) and first["to"][:2] == list(goal),
          "unexpected answer %r" % {k: first[k] for k in ("status", "from", "to")})
    check("#from=" in driver.current_url, "the URL does not hold the query: %s" % driver.current_url)
    page.drawn()
    p = ground_point(page, first["points"])
    got = page.pixel(p[0], p[1])
    check(all(abs(a - b) <= 8 for a, b in zip(got, PATH_RGB)),
          "pixel at path point %r is %r, not the path's colour %r" % (p, got, PATH_RGB))

    # Block a tile of the path: the next query goes round it.
    page.key("b")
    page.click_tile(p[0], p[1])
    wait_for("the override to be listed", lambda: "blocked %d,%d" % (p[0], p[1]) in page.text("overrides"))
    wait_for("the find after the override",
             lambda: page.result() is not None and page.result()["points"] != first["points"])
    second = page.result()
    check([p[0], p[1]] not in [q[:2] for q in second["points"]],
          "the path still crosses the blocked tile %r" % (p,))

    # Reload from the URL alone: the same query comes back.
    driver.refresh()
    page = Page(driver)
    wait_for("the reloaded page", lambda: page.js("return window.vexalView && window.vexalView.ready"))
    wait_for("the reloaded query", lambda: page.result() is not None)
    check(page.result()["points"] == second["points"], "the reloaded URL does not show the same path")

    # The walk, played to its end at full speed.
    page.js("document.getElementById('walkSpeed').value = 120")
    page.key("p")
    wait_for("the walk to end", lambda: page.text("walkStatus").startswith("walk "), timeout=120)
    walk = page.text("walkStatus")
    check("arrived" in walk, "the walk did not arrive: %r" % walk)
    check(page.js("return document.getElementById('walkLog').children.length") > 0, "no walk requests listed")
    page.drawn()

    driver.save_screenshot(shot)
    if docs:
        shutil.copyfile(shot, docs)

    # A steps count over a dragged rectangle, drawn as a heat map with its legend.
    page.key("a")
    x0, y0 = page.css_point(start[0] - 2, start[1] - 2)
    x1, y1 = page.css_point(start[0] + 3, start[1] + 2)
    ActionChains(driver).move_to_element_with_offset(page.canvas, int(x0), int(y0)).click_and_hold() \
        .move_by_offset(int(x1 - x0), int(y1 - y0)).release().perform()
    wait_for("the steps count", lambda: "reached" in page.text("stepsStatus"), timeout=60)
    check(page.js("return !document.getElementById('heatLegend').hidden"), "no heat map legend")
    check(page.js("return window.vexalView.heat.length") >= 20, "fewer records than the rectangle's tiles")

    if page.js("return window.vexalView.map.info.scenarios") > 0:
        driver.find_element(By.ID, "runAll").click()
        wait_for("the run of every scenario", lambda: page.text("runStatus").startswith("complete"), timeout=60)
        check(page.js("return !document.getElementById('charts').hidden"), "no charts after the run")
        driver.find_elements(By.CSS_SELECTOR, "#scenTable tbody tr")[0].click()
        wait_for("a scenario shown", lambda: page.result() is not None and "ratio" in page.result())

    page.drawn()
    driver.save_screenshot(shot.replace(".png", "-steps.png"))
    errors = console_errors(driver)
    check(not errors, "errors in the page's console: %r" % errors)
    print("ok: %s: %s; after blocking %d,%d: %d points; %s" % (url, status, p[0], p[1], len(second["points"]), walk))


def octile_map(path, side=512, seed=7):
    """A 512 x 512 octile map: scattered walls and a long wall with two gaps."""
    rnd = random.Random(seed)
    rows = []
    for y in range(side):
        row = []
        for x in range(side):
            wall = rnd.random() < 0.12 or (x == side // 2 and y not in (100, 101, 400, 401))
            row.append("@" if wall else ".")
        rows.append(row)
    for (x, y) in [(20, 256), (300, 256)]:
        for dy in range(-2, 3):
            for dx in range(-2, 3):
                rows[y + dy][x + dx] = "."
    with open(path, "w") as f:
        f.write("type octile\nheight %d\nwidth %d\nmap\n" % (side, side))
        for row in rows:
            f.write("".join(row) + "\n")


def vexal_map(path, side=1024, seed=11):
    """A 1024 x 1024 vexal-map: terraces of heights 0-9, walls, lakes without data."""
    rnd = random.Random(seed)
    with open(path, "w") as f:
        f.write("vexal-map 1\nname terraces\nsize %d %d\nclimb 9\nrows\n" % (side, side))
        for y in range(side):
            row = []
            for x in range(side):
                r = rnd.random()
                row.append("#" if r < 0.08 else "~" if r < 0.09 else str((x // 64 + y // 64) % 10))
            f.write("".join(row) + "\n")
        f.write("end\n")


def measure(tool, tmp, profile):
    """By hand, not a test: how long the page takes to show a 1024 x 1024 map and to draw a find."""
    path = os.path.join(tmp, "terraces.map")
    vexal_map(path)
    proc, url = start_view(tool, ["--map", path])
    driver = browser(profile)
    try:
        for query in ["#from=100,500&to=400,520", "#from=500,500&to=560,530", "#from=10,10&to=1000,1000"]:
            driver.get("about:blank")
            driver.get(url + query)
            page = Page(driver)
            wait_for("the page", lambda: page.js("return window.vexalView && window.vexalView.ready"), timeout=60)
            wait_for("the drawn find", lambda: page.js("return window.vexalView.timing.find"), timeout=60)
            t = page.js("return window.vexalView.timing")
            print("1024 x 1024 map %s: map drawn %.0f ms after the page's start; find (%s) drawn %.1f ms after its "
                  "request, the search taking %.1f ms" % (query, t["mapDrawn"], page.result()["status_name"],
                                                          t["find"]["drawn"], t["find"]["search"]))
    finally:
        driver.quit()
        stop_view(proc)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--examples", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--docs")
    ap.add_argument("--measure", action="store_true", help="print the page's times on a 1024 x 1024 map instead")
    a = ap.parse_args()
    if a.measure:
        tmp = tempfile.mkdtemp(prefix="vexal-view-")
        try:
            measure(a.tool, tmp, os.path.join(tmp, "profile"))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        return 0
    os.makedirs(a.out, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="vexal-view-")
    failed = False
    try:
        big = os.path.join(tmp, "big.octile")
        octile_map(big)
        cases = [
            (["--map", os.path.join(a.examples, "arena.map"), "--scen", os.path.join(a.examples, "arena.map.scen")],
             (3, 3), (36, 3), os.path.join(a.out, "view-arena.png"), a.docs),
            (["--map", big], (20, 256), (300, 256), os.path.join(a.out, "view-512.png"), None),
        ]
        for i, (args, start, goal, shot, docs) in enumerate(cases):
            proc, url = start_view(a.tool, args)
            driver = None
            try:
                driver = browser(os.path.join(tmp, "profile%d" % i))
                run_map(driver, url, start, goal, shot, docs)
            finally:
                if driver:
                    driver.quit()
                stop_view(proc)
    except Failure as e:
        print("FAIL: " + str(e))
        failed = True
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
