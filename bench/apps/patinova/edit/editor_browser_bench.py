#!/usr/bin/env python3
"""`patinova edit` as a user meets it: headless Chromium on the page.

Starts the editor on the built-in facade at the command line's default
settings (640 x 480, one sample per pixel, all threads), opens the page and
steps the Radius spinner up and down, one click at a time, timing inside the
page (performance.now()) from the click to:
  - page:   the new value shown in the Radius field (the action's reply
            reached the page and was drawn); the time until the reply's
            headers arrived is given as well,
  - coarse: the first preview image of the change loaded in the page,
  - full:   the full-size preview image of the change loaded in the page;
and counts the change feed's requests per click. Then `patinova render` of
the scene the editor saves (the same image): its process wall time and the
render time it prints.

    bench/apps/patinova/edit/editor_browser_bench.py [build] [--clicks N] [--renderer R]

Needs chromium, chromium-driver and python3-selenium, as the browser tests.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

CLICK = """
const done = arguments[arguments.length - 1];
const dir = arguments[0];
const field = document.getElementById('c-3-1072');
const spinner = document.getElementById('c-3-' + field._c.partner);
const img = document.getElementById('preview');
const before = field.value, serial0 = +img.dataset.serial;
const events0 = window._pvEvents;
const r = { page: null, coarse: null, full: null };
const t0 = performance.now();
const finish = () => {
  img.removeEventListener('load', onload);
  r.events = window._pvEvents - events0;
  r.reply = window._pvReply;
  done(r);
};
const onload = () => {
  if (+img.dataset.serial <= serial0) return;
  const t = performance.now() - t0;
  if (r.coarse === null) r.coarse = t;
  if (img.dataset.pass === img.dataset.passes) { r.full = t; if (r.page !== null) finish(); }
};
img.addEventListener('load', onload);
// Polled through a message channel: finer than timers or animation frames.
const ch = new MessageChannel();
ch.port1.onmessage = () => {
  if (field.value !== before) { r.page = performance.now() - t0; if (r.full !== null) finish(); return; }
  if (performance.now() - t0 < 30000) ch.port2.postMessage(0);
};
spinner.querySelectorAll('button')[dir > 0 ? 0 : 1].click();
ch.port2.postMessage(0);
"""

COUNT_EVENTS = """
window._pvEvents = 0;
const real = window.fetch;
window.fetch = function (path, opt) {
  if (String(path).startsWith('/api/events')) window._pvEvents++;
  if (!String(path).startsWith('/api/action')) return real(path, opt);
  const t = performance.now();
  return real(path, opt).then((res) => { window._pvReply = performance.now() - t; return res; });
};
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--clicks", type=int, default=20)
    ap.add_argument("--renderer", default="mentalray")
    a = ap.parse_args()
    binary = os.path.join(a.build, "bin", "patinova")
    work = tempfile.mkdtemp(prefix="pv_editor_browser_bench_")
    config = os.path.join(work, "config")
    os.makedirs(config)
    proc = subprocess.Popen([binary, "edit", "--config-dir", config, "--renderer", a.renderer],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    driver = None
    try:
        url = proc.stdout.readline().strip()
        if not url.startswith("http://127.0.0.1:"):
            sys.exit("patinova edit printed %r" % url)
        opts = webdriver.ChromeOptions()
        opts.binary_location = os.environ.get("CHROMIUM", "/usr/bin/chromium")
        for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                    "--window-size=1500,1300", "--user-data-dir=" + os.path.join(work, "profile")):
            opts.add_argument(arg)
        driver = webdriver.Chrome(service=Service(os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver")),
                                  options=opts)
        driver.set_script_timeout(60)
        driver.get(url)
        WebDriverWait(driver, 60).until(lambda d: d.find_elements(By.ID, "c-3-1072"))
        WebDriverWait(driver, 60).until(
            lambda d: d.execute_script("const i = document.getElementById('preview');"
                                       "return i.dataset.pass && i.dataset.pass === i.dataset.passes && i.complete;"))
        driver.execute_script(COUNT_EVENTS)
        load = []
        runs = []
        for k in range(a.clicks + 1):
            r = driver.execute_async_script(CLICK, 1 if k % 2 == 0 else -1)
            load.append(os.getloadavg()[0])
            if k > 0:  # the first click warms up
                runs.append(r)
        # The same image from the command line: the scene the editor saves now.
        saved = os.path.join(work, "saved.json")
        driver.execute_script("document.getElementById('save-path').value = arguments[0];"
                              "document.getElementById('save-button').click();", saved)
        WebDriverWait(driver, 60).until(lambda d: os.path.exists(saved))
        walls, prints = [], []
        for _ in range(3):
            t0 = time.monotonic()
            out = subprocess.run([binary, "render", saved, "--renderer", a.renderer, "--config-dir", config,
                                  "-o", os.path.join(work, "cli.png"), "--no-progress"],
                                 capture_output=True, text=True, check=True)
            walls.append(time.monotonic() - t0)
            m = re.search(r", ([0-9.]+) s\)", out.stdout + out.stderr)
            if m:
                prints.append(float(m.group(1)))
    finally:
        if driver is not None:
            driver.quit()
        proc.terminate()
        proc.wait()
        shutil.rmtree(work, ignore_errors=True)

    def row(name, values, unit="ms"):
        values = [v for v in values if v is not None]
        if not values:
            print("| %s | - | - | - |" % name)
            return
        print("| %s | %.1f %s | %.1f %s | %.1f %s |" % (name, statistics.median(values), unit, min(values), unit,
                                                     max(values), unit))

    print("renderer %s, %d clicks, load average %.1f to %.1f during the clicks" %
          (a.renderer, len(runs), min(load), max(load)))
    print("| from a spinner click to | median | min | max |")
    print("|---|---|---|---|")
    row("the action's reply headers in the page (fetch resolved)", [r["reply"] for r in runs])
    row("the new value drawn in the page", [r["page"] for r in runs])
    row("the first coarse preview loaded in the page", [r["coarse"] for r in runs])
    row("the full-size preview loaded in the page", [r["full"] for r in runs])
    row("change-feed requests per click", [r["events"] for r in runs], "")
    row("`patinova render` of the same image: process wall time", [w * 1000 for w in walls])
    row("`patinova render` of the same image: render time it prints", [p * 1000 for p in prints])


if __name__ == "__main__":
    main()
