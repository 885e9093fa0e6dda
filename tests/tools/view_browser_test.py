#!/usr/bin/python3
"""vexal-path view in a real headless browser (Debian's chromium and chromedriver, python3-selenium).

For the example map and a generated 512 x 512 octile map: loads the page, clicks a start and a goal,
checks the status names the result and that a pixel on the path has the path's colour, blocks a
tile of the path and sees the path change, plays the walk to its end, and fails on any error in the
page's console. On the example map it also walks Back and Forward through queries, pastes a
fragment, picks a floor of the bridge, sees blocks made by another client and a lapsed block drawn
apart, clears the path for a ring, checks the heat map's walls and unreachable floors, and follows
a link from another site that cannot change the overrides itself; on the
octile map, every scenario row and a cancelled whole-map count. Saves screenshots under --out
(and the docs' pictures with --docs DIR).

usage: view_browser_test.py --tool build/x/tools/vexal-path --examples examples --out build/x/view [--docs DIR]
"""
import argparse
import http.server
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PATH_RGB = (224, 0, 0)
WALL_RGB = (128, 128, 128)
BLOCKED_RGB = (255, 140, 0)
HEAT_UNREACHABLE_RGB = (70, 40, 150)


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

    def pixel(self, x, y, dx=0.0, dy=0.0):
        """The canvas's colour at tile x,y's centre, or dx, dy tiles from it."""
        return tuple(self.js("""
            const v = window.vexalView, [cx, cy] = v.tileToCanvas(arguments[0], arguments[1]), s = v.scale();
            const px = Math.floor(cx + arguments[2] * s), py = Math.floor(cy + arguments[3] * s);
            const d = document.getElementById('map').getContext('2d').getImageData(px, py, 1, 1).data;
            return [d[0], d[1], d[2]];""", x, y, dx, dy))

    def text(self, element_id):
        return self.d.find_element(By.ID, element_id).text

    def result(self):
        return self.js("return window.vexalView.result")

    def key(self, k):
        self.canvas.send_keys(k)

    def ready(self):
        wait_for("the page to load its map", lambda: self.js("return window.vexalView && window.vexalView.ready"))

    def query(self, hash_text):
        """Pastes a fragment into the open tab, as a user would in the address bar."""
        self.js("location.hash = arguments[0]", hash_text)

    def answered(self, to):
        """Waits for a find answer whose goal is to (x, y)."""
        return wait_for("the answer for %r" % (to,),
                        lambda: self.result() is not None and self.result()["to"][:2] == list(to)
                        and self.text("status").startswith("status ") and self.result())

    def kind(self, x, y):
        return self.js("return window.vexalView.map.kindAt(arguments[0], arguments[1])", x, y)


def near(got, want, slack):
    return all(abs(a - b) <= slack for a, b in zip(got, want))


def post_override(url, x, y, kind, ms):
    """An override set by another client of the same view."""
    body = json.dumps({"x": x, "y": y, "kind": kind, "ms": ms}).encode()
    req = urllib.request.Request(url + "api/overrides", data=body, method="POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=30) as res:
        return json.load(res)


def drag(driver, page, a, b):
    x0, y0 = page.css_point(*a)
    x1, y1 = page.css_point(*b)
    ActionChains(driver).move_to_element_with_offset(page.canvas, int(x0), int(y0)).click_and_hold() \
        .move_by_offset(int(x1 - x0), int(y1 - y0)).release().perform()


# A request the journeys make to be refused: the browser logs its 400.
EXPECTED_REFUSAL = "to=99%2C3"


def console_errors(driver):
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE" and EXPECTED_REFUSAL not in e["message"]]


def ground_point(page, points):
    """A path point in the middle of the path on a tile with one floor, not the start or the goal."""
    order = sorted(range(len(points) - 1), key=lambda i: abs(i - len(points) // 2))
    for i in order:
        k = page.kind(points[i][0], points[i][1])
        if k is not None and len(k) == 1:
            return points[i]
    raise Failure("no path point on a single floor")


def run_map(driver, url, start, goal, shot, extra):
    driver.get(url)
    page = Page(driver)
    page.ready()
    page.drawn()
    info = page.js("return window.vexalView.map.info")
    title = page.text("mapTitle")
    check(("climb" in title) == (info["format"] != "octile"), "the title %r for a %s map" % (title, info["format"]))
    if info.get("goal"):
        # The map's marked start and goal are the first query.
        first_to = page.answered(info["goal"][:2])["to"]
        check(first_to == info["goal"], "the marked goal %r is not the query's goal %r" % (info["goal"], first_to))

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
    check(not re.search(r"\b1 [a-zA-Z ]*s\b[,:]", walk), "a single thing counted as many: %r" % walk)
    check(page.js("return document.getElementById('walkLog').children.length") > 0, "no walk requests listed")
    page.drawn()

    driver.save_screenshot(shot)

    # Taking the block out after the walk has ended runs the query again, back to the first path.
    page.key("c")
    wait_for("the query run again without the block", lambda: page.result()["points"] == first["points"])

    # A steps count over a dragged rectangle, drawn as a heat map with its legend.
    page.key("a")
    drag(driver, page, (start[0] - 2, start[1] - 2), (start[0] + 3, start[1] + 2))
    wait_for("the steps count", lambda: "reached" in page.text("stepsStatus"), timeout=60)
    check(page.js("return !document.getElementById('heatLegend').hidden"), "no heat map legend")
    check(page.js("return window.vexalView.heat.length") >= 20, "fewer records than the rectangle's tiles")

    if info["scenarios"] > 0:
        driver.find_element(By.ID, "runAll").click()
        wait_for("the run of every scenario", lambda: page.text("runStatus").startswith("complete"), timeout=120)
        check(page.js("return !document.getElementById('charts').hidden"), "no charts after the run")
        check_charts(page)
        page.js("document.querySelector('#scenTable tbody tr:not(.spacer)').scrollIntoView({block: 'center'})")
        driver.find_elements(By.CSS_SELECTOR, "#scenTable tbody tr:not(.spacer)")[0].click()
        wait_for("a scenario shown", lambda: page.result() is not None and "ratio" in page.result())

    page.drawn()
    page.js("const c = document.getElementById('charts'); if (!c.hidden) c.scrollIntoView()")
    driver.save_screenshot(shot.replace(".png", "-steps.png"))
    if extra:
        extra(driver, page, url, shot)
    errors = console_errors(driver)
    check(not errors, "errors in the page's console: %r" % errors)
    print("ok: %s: %s; after blocking %d,%d: %d points; %s" % (url, status, p[0], p[1], len(second["points"]), walk))


def check_charts(page):
    """Every chart label inside its canvas, and the canvases inside the panel at 1280 x 800."""
    for cid in ("chartTime", "chartRatio"):
        box = page.js("""
            const c = document.getElementById(arguments[0]), r = c.getBoundingClientRect();
            const p = document.getElementById('panel').getBoundingClientRect();
            return {labels: JSON.parse(c.dataset.labels || '[]'), w: c.width, h: c.height,
                    left: r.left, right: r.right, panelLeft: p.left, panelRight: p.right};""", cid)
        check(box["labels"], "%s has no labels" % cid)
        for lab in box["labels"]:
            check(lab["x"] >= 0 and lab["x"] + lab["width"] <= box["w"] and 0 < lab["y"] <= box["h"],
                  "%s: label %r leaves the %dx%d canvas" % (cid, lab, box["w"], box["h"]))
        check(box["left"] >= box["panelLeft"] and box["right"] <= box["panelRight"],
              "%s is cut by the panel: %r" % (cid, box))
    for box in ("panel", "scenTableBox"):
        overflow = page.js("const p = document.getElementById(arguments[0]); return p.scrollWidth - p.clientWidth", box)
        check(overflow <= 0, "%s scrolls sideways by %d px" % (box, overflow))


def override_edge(page, x, y):
    """The colour where a held override's square is drawn on tile x,y (its west edge)."""
    return page.pixel(x, y, -0.45, 0.0)


def check_deck_edges(page, start, points):
    """The white edge of a deck starts at the deck's first tile edge, not half a tile before it,
    and runs to its last edge. Sampled beside the path, just outside its red line."""
    page.drawn()
    all_points = [start] + points
    layers = page.js("return arguments[0].map((p) => window.vexalView.map.layerOf(p))", all_points)
    i = layers.index("deck")
    j = i
    while layers[j + 1] == "deck":
        j += 1
    before, first, last, after = all_points[i - 1], all_points[i], all_points[j], all_points[j + 1]
    check(before[1] == first[1] and last[1] == after[1], "the example path does not cross the deck east-west")
    white = lambda c: min(c) > 200  # the edge is white; the floors here, touched or not, are far darker
    side = 0.19  # tiles from the line's centre: outside the red, inside the white edge
    dx_in, dx_out = first[0] - before[0], after[0] - last[0]
    checks = [
        (first, 0.0, True, "on the deck's first tile"),
        (before, 0.3 * dx_in, False, "on the ground before the deck"),
        (last, 0.3 * dx_out, True, "on the deck's last tile, towards its far edge"),
        (after, 0.2 * dx_out, False, "on the ground after the deck"),
    ]
    for p, dx, want, what in checks:
        got = page.pixel(p[0], p[1], dx, side)
        check(white(got) == want, "the deck's edge %s at %r: %r" % (what, p[:2], got))


def arena_journeys(driver, page, url, shot):
    """The example map: history, a pasted fragment, the bridge's floors, another client's blocks,
    a lapsed block, a ring after a path, and the heat map's walls and unreachable floors."""
    page.key("c")
    wait_for("the overrides cleared", lambda: page.text("overrides") == "")
    page.js("window.sameDocument = 1")

    # Each query is a history entry: Back and Forward step through them, a pasted fragment runs.
    page.query("#from=3,3,0&to=24,15,0")
    page.answered((24, 15))
    page.d.find_element(By.ID, "to").clear()
    page.d.find_element(By.ID, "to").send_keys("17,11,6\n")
    lost = page.answered((17, 11))
    status = page.text("status")
    check(lost["status"] == -1 and status == "status -1: " + lost["reason"],
          "the status line %r for a goal walled in (reason %r)" % (status, lost["reason"]))
    check(status.count("unreachable") <= 1, "the status line repeats itself: %r" % status)
    driver.back()
    page.answered((24, 15))
    driver.forward()
    page.answered((17, 11))
    page.query("#from=3,3,0&" + EXPECTED_REFUSAL.replace("%2C", ","))
    wait_for("the refusal of a goal off the map", lambda: page.text("status").startswith("error: "))
    check(page.result() is None, "the last answer stays beside an error")
    page.query("#from=3,3,0&to=36,3,6")
    path = page.answered((36, 3))["points"]
    check(page.js("return window.sameDocument") == 1, "a pasted fragment reloaded the page")
    check_deck_edges(page, [3, 3, 0], path)

    # A tile with several floors asks which one the click means.
    page.key("f")
    page.click_tile(3, 3)
    wait_for("the page to ask for a goal", lambda: "goal" in page.text("status"))
    page.click_tile(24, 8)
    wait_for("the floor chooser", lambda: page.js("return !document.getElementById('floorPick').hidden"))
    labels = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#floorPick button")]
    check(labels == ["z 6 (deck)", "z 0 (under the deck)"], "the floor chooser offers %r" % labels)
    page.drawn()
    driver.save_screenshot(shot.replace(".png", "-floors.png"))
    driver.find_elements(By.CSS_SELECTOR, "#floorPick button")[1].click()
    under = page.answered((24, 8))
    check(under["to"] == [24, 8, 0], "the floor picked under the deck gave the goal %r" % (under["to"],))
    check("under a deck" in page.text("figures"), "no point under the deck in %r" % page.text("figures"))

    # Blocks from another client show in this tab, which has none of its own, and move its path.
    page.query("#from=3,3,0&to=36,3,6")
    page.answered((36, 3))
    p = ground_point(page, path)
    post_override(url, p[0], p[1], "blocked", 60000)
    wait_for("another client's block listed", lambda: "blocked %d,%d:" % (p[0], p[1]) in page.text("overrides"))
    wait_for("the path to go round it", lambda: [p[0], p[1]] not in [q[:2] for q in page.result()["points"]])
    page.drawn()
    check(near(override_edge(page, p[0], p[1]), BLOCKED_RGB, 40), "the held block at %r is not drawn" % (p,))

    # A block that lapses is listed and drawn as lapsed, not as held.
    q = ground_point(page, page.result()["points"])
    post_override(url, q[0], q[1], "blocked", 4000)  # listed by a poll while held, then lapsing
    wait_for("the short block listed", lambda: "blocked %d,%d:" % (q[0], q[1]) in page.text("overrides"))
    wait_for("the short block lapsed", lambda: "blocked %d,%d: lapsed" % (q[0], q[1]) in page.text("overrides"))
    page.drawn()
    edge = override_edge(page, q[0], q[1])
    check(not near(edge, BLOCKED_RGB, 60), "the lapsed block at %r is drawn as held: %r" % (q, edge))

    # A ring is counted around a new walker: the old path goes.
    page.key("r")
    page.click_tile(3, 3)
    wait_for("the ring counted", lambda: "ring" in page.text("stepsStatus") and "reached" in page.text("stepsStatus"))
    check(page.result() is None, "the old query's answer stays after the ring")
    page.drawn()
    old = ground_point(page, path)
    check(not near(page.pixel(old[0], old[1]), PATH_RGB, 30), "the old path is still drawn at %r" % (old,))

    # The heat map leaves walls as on the map and shows a walled-in floor as unreachable.
    page.key("a")
    drag(driver, page, (14, 10), (19, 13))
    wait_for("the area counted", lambda: "area 14,10" in page.text("stepsStatus")
             and "reached" in page.text("stepsStatus"), timeout=60)
    summary = page.text("stepsStatus")
    check("4 unreachable floors" in summary, "the summary %r does not count the 4 floors walled in" % summary)
    page.drawn()
    check(near(page.pixel(15, 11), WALL_RGB, 8), "a wall in the heat map is %r" % (page.pixel(15, 11),))
    check(near(page.pixel(16, 11), HEAT_UNREACHABLE_RGB, 30), "a walled-in floor is %r" % (page.pixel(16, 11),))
    page.js("document.getElementById('heatLegend').scrollIntoView({block: 'center'})")
    driver.save_screenshot(shot.replace(".png", "-heat.png"))
    page.key("h")
    page.drawn()
    check(page.js("return document.getElementById('heatLegend').hidden"), "the heat legend stays after clearing")
    check(not near(page.pixel(16, 11), HEAT_UNREACHABLE_RGB, 30), "the heat map stays after clearing")

    foreign_link(driver, url, (36, 3, 6))


def big_journeys(driver, page, url, shot):
    """The octile map: every scenario row reachable in the table, and a cancelled whole-map count
    that leaves nothing drawn."""
    rows = page.js("return window.vexalView.scenarioRows")
    listed = int(re.search(r"(\d+) scenarios", page.text("scenFile")).group(1))
    check(rows == listed and rows > 2000, "%d scenario rows loaded of %d listed" % (rows, listed))
    page.js("const b = document.getElementById('scenTableBox'); b.scrollTop = b.scrollHeight")
    last = wait_for("the table's last row", lambda: driver.find_elements(
        By.CSS_SELECTOR, "#scenTable tr[data-index='%d']" % (rows - 1)))
    check(last[0].is_displayed(), "the last row is in the table but not in sight")
    drawn = len(driver.find_elements(By.CSS_SELECTOR, "#scenTable tbody tr:not(.spacer)"))
    check(drawn < 200, "the table holds %d rows at once" % drawn)
    page.key("0")
    page.key("a")
    drag(driver, page, (0, 0), (511, 511))
    wait_for("the whole-map count under way", lambda: " of 262144 tiles" in page.text("stepsStatus"), timeout=60)
    page.key(Keys.ESCAPE)
    wait_for("the count cancelled", lambda: "cancelled" in page.text("stepsStatus"))
    page.drawn()
    check(page.js("return window.vexalView.heat.length") == 0, "a cancelled count keeps its records")
    base = page.js("return window.vexalView.map.palette()[window.vexalView.map.ids[5]]")
    check(near(page.pixel(5, 0), base, 8), "the top row after a cancelled count is %r, not the map's %r"
          % (page.pixel(5, 0), base))


def foreign_link(driver, url, arena_goal):
    """A link to the view on a page of another site opens the viewer; that site's own request to
    the API changes nothing."""
    view = url.rstrip("/")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = ("<!doctype html><title>another site</title><a id=go href='%s/#from=3,3,0&to=%d,%d,%d'>the view</a>"
                    % ((view,) + tuple(arena_goal))).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    # localhost and 127.0.0.1 are different sites to the browser, though the same machine.
    other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=other.serve_forever, daemon=True).start()
    try:
        errors = console_errors(driver)
        check(not errors, "errors in the page's console: %r" % errors)
        driver.get("http://localhost:%d/" % other.server_address[1])
        before = json.load(urllib.request.urlopen(url + "api/overrides", timeout=30))["overrides"]
        driver.execute_script("""
            fetch(arguments[0] + 'api/overrides', {method: 'POST', mode: 'no-cors', body: '{"x":5,"y":5,"kind":"blocked","ms":60000}'})
              .then(() => { window.posted = 1; }, () => { window.posted = 2; });""", url)
        wait_for("the other site's request", lambda: driver.execute_script("return window.posted"))
        # The browser logs the refusal; read it here so that only an unexpected error fails the journey.
        refused = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(all("api/overrides" in e["message"] and "403" in e["message"] for e in refused),
              "unexpected errors around another site's request: %r" % refused)
        after = json.load(urllib.request.urlopen(url + "api/overrides", timeout=30))["overrides"]
        check(after == before or [o for o in after if (o["x"], o["y"]) == (5, 5)] == [],
              "another site's page set an override: %r" % after)
        driver.find_element(By.ID, "go").click()
        wait_for("the page behind the link", lambda: driver.execute_script("return document.readyState") == "complete"
                 and driver.current_url.startswith(view))
        check(driver.find_elements(By.ID, "map"), "a link from another site did not open the view: %r"
              % driver.find_element(By.TAG_NAME, "body").text[:200])
        page = Page(driver)
        page.ready()
        found = page.answered(arena_goal[:2])
        check(found["status"] > 0, "the linked view answered %r" % page.text("status"))
    finally:
        other.shutdown()


def octile_map(path, side=512, seed=7, scenarios=2500):
    """A 512 x 512 octile map: scattered walls and a long wall with two gaps; and beside it
    (path + ".scen") short scenarios between floors, more than a table of 2000 rows holds."""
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
    with open(path + ".scen", "w") as f:
        f.write("version 1\n")
        n = 0
        while n < scenarios:
            x, y, dx, dy = rnd.randrange(side - 8), rnd.randrange(side), rnd.randrange(1, 6), rnd.randrange(-3, 4)
            if not 0 <= y + dy < side or rows[y][x] == "@" or rows[y + dy][x + dx] == "@":
                continue
            optimal = max(dx, abs(dy)) + (2 ** 0.5 - 1) * min(dx, abs(dy))
            f.write("%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%.8f\n" % (n // 100, os.path.basename(path), side, side, x, y,
                                                          x + dx, y + dy, optimal))
            n += 1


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
    ap.add_argument("--docs", help="a folder to copy the pictures for the docs to")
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
             (3, 3), (36, 3), os.path.join(a.out, "view-arena.png"), arena_journeys),
            (["--map", big, "--scen", big + ".scen"], (20, 256), (300, 256), os.path.join(a.out, "view-512.png"),
             big_journeys),
        ]
        for i, (args, start, goal, shot, extra) in enumerate(cases):
            proc, url = start_view(a.tool, args)
            driver = None
            try:
                driver = browser(os.path.join(tmp, "profile%d" % i))
                run_map(driver, url, start, goal, shot, extra)
            finally:
                if driver:
                    driver.quit()
                stop_view(proc)
    except Failure as e:
        print("FAIL: " + str(e))
        failed = True
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if a.docs and not failed:
        for shot, name in [("view-arena.png", "view.png"), ("view-arena-floors.png", "view-floors.png"),
                           ("view-arena-heat.png", "view-heat.png"), ("view-arena-steps.png", "view-scenarios.png")]:
            shutil.copyfile(os.path.join(a.out, shot), os.path.join(a.docs, name))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
