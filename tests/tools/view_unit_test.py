#!/usr/bin/python3
"""Unit tests of the view page's pure functions (map decoder, transforms, colour scales, ...) in
headless Chromium: serves tools/vexal-path/web under /web/ and tests/tools/web under /test/ from
a local server on a free port, loads the test page and reports each failed test.

usage: view_unit_test.py [--web DIR] [--tests DIR]
"""
import argparse
import http.server
import os
import shutil
import sys
import tempfile
import threading

from view_browser_test import Failure, browser, console_errors, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))


def serve(roots):
    """A server on 127.0.0.1 and a free port; roots maps a URL prefix to a folder."""

    class Handler(http.server.SimpleHTTPRequestHandler):
        def translate_path(self, path):
            path = path.split("?", 1)[0].split("#", 1)[0]
            for prefix, folder in roots.items():
                if path.startswith(prefix):
                    rest = os.path.normpath(path[len(prefix):]).lstrip("/")
                    if rest.startswith(".."):
                        break
                    return os.path.join(folder, rest)
            return os.path.join(tempfile.gettempdir(), "no-such-file-%d" % os.getpid())

        def log_message(self, *args):
            pass

    Handler.extensions_map = dict(Handler.extensions_map, **{".js": "text/javascript"})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", default=os.path.join(HERE, "..", "..", "tools", "vexal-path", "web"))
    ap.add_argument("--tests", default=os.path.join(HERE, "web"))
    a = ap.parse_args()
    server = serve({"/web/": os.path.abspath(a.web), "/test/": os.path.abspath(a.tests)})
    tmp = tempfile.mkdtemp(prefix="vexal-unit-")
    driver = None
    try:
        driver = browser(os.path.join(tmp, "profile"))
        driver.get("http://127.0.0.1:%d/test/index.html" % server.server_address[1])
        results = wait_for("the unit tests", lambda: driver.execute_script("return window.unitResults"), timeout=60)
        errors = [e for e in console_errors(driver) if "favicon" not in e["message"]]
        for f in results["failed"]:
            print("FAIL: %s: %s" % (f["name"], f["message"]))
        if errors:
            print("FAIL: errors in the console: %r" % errors)
        print("%d tests, %d failed" % (results["count"], len(results["failed"])))
        return 1 if results["failed"] or errors or results["count"] == 0 else 0
    except Failure as e:
        print("FAIL: " + str(e))
        if driver:
            print(driver.execute_script("return document.getElementById('out').textContent"))
        return 1
    finally:
        if driver:
            driver.quit()
        server.shutdown()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
