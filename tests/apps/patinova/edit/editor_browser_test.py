#!/usr/bin/env python3
"""`patinova edit` in headless Chromium, used as a user would use it.

Starts the editor on a free port with a fresh configuration folder and a
small scene (the facade plus two benches without object IDs), opens the one
address it prints, and works through the page: the six rollouts, a preset
with its picture and help text, the spread note, the slope list, the three ini
buttons with their message boxes and the file's contents afterwards, the
object-ID pass with its confirmation, the reuse file label, a tooltip, a map
button, the preview that changes with the radius, saving the scene and the
API's answers to bad actions; then the preview drawn as the delivered PNG,
the colour picker, the mark at a value the scene's parameters replace,
clamping, rounding and Escape in number fields, every spinner click counted,
wheel, drag and arrow keys, undo and redo of a preset choice, tooltips on
every control and labels in messages; the parameter search, the marks at
values changed from the preset with their reset, and the question before
saving over the scene file opened. The server is stopped at the end.

Environment: PATINOVA_BIN (the program), PATINOVA_TEST_OUT (a folder for the
screenshot), CHROMIUM and CHROMEDRIVER (default /usr/bin/chromium and
/usr/bin/chromedriver).
"""
import base64
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.support.ui import Select, WebDriverWait

BIN = os.environ.get("PATINOVA_BIN", "build/bin/patinova")
OUT = os.environ.get("PATINOVA_TEST_OUT", tempfile.gettempdir())
WAIT = 60  # seconds a condition may take on a slow, loaded machine

MAIN, EXCLUSION, STREAKS, STYLE, SILL, REUSE = 3, 5, 9, 10, 11, 8
SPREAD_NOTE = "Note: negative -Spread- shoots rays along (=flat) the surface. Avoid large Bias."


def write_scene(folder):
    """The facade (22 objects with IDs), two benches without one, a Dirt colour
    set by the scene's parameters."""
    here = os.path.dirname(os.path.abspath(__file__))
    bench = os.path.normpath(os.path.join(here, "..", "..", "..", "..", "examples", "bench.obj"))
    scene = {
        "unit": "cm",
        "image": {"width": 320, "height": 240},
        "camera": {"position": [0, 1900, 600], "look_at": [0, -100, 560], "up": [0, 0, 1], "fov": 64},
        "objects": [
            {"mesh": "builtin:facade"},
            {"name": "bench left", "mesh": bench,
             "transform": {"translate": [-450, -100, 15], "rotate": [0, 0, 90]}},
            {"name": "bench right", "mesh": bench,
             "transform": {"translate": [450, -100, 15], "rotate": [0, 0, 90]}},
        ],
        # A shader parameter of the scene's own that replaces the Dirt colour.
        "parameters": {"Occluded Color": [0.2, 0.18, 0.15, 1]},
    }
    path = os.path.join(folder, "scene.json")
    with open(path, "w") as f:
        json.dump(scene, f)
    return path


class Editor:
    """One `patinova edit` process and what it printed."""

    def __init__(self, scene, config):
        self.proc = subprocess.Popen(
            [BIN, "edit", scene, "--config-dir", config, "--renderer", "mentalray"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            self.proc.kill()
            raise RuntimeError("patinova edit printed %r; stderr: %s" % (self.url, self.proc.stderr.read()))
        self.base = self.url.split("/?")[0]
        self.token = self.url.split("token=")[1]

    def api(self, path, body=None, headers=None):
        """(status, JSON reply) of one request with the session token."""
        h = {"X-Patinova-Token": self.token}
        h.update(headers or {})
        data = None
        if body is not None:
            data = body if isinstance(body, bytes) else json.dumps(body).encode()
            h["Content-Type"] = "application/json"
        req = urllib.request.Request(self.base + path, data=data, headers=h)
        try:
            with urllib.request.urlopen(req, timeout=WAIT) as r:
                return r.status, json.loads(r.read())
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read())

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        try:
            return self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


class EditorInTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="pv_editor_browser_")
        cls.config = os.path.join(cls.dir, "config")
        os.makedirs(cls.config)
        cls.scene = write_scene(cls.dir)
        cls.editor = Editor(cls.scene, cls.config)
        opts = webdriver.ChromeOptions()
        opts.binary_location = os.environ.get("CHROMIUM", "/usr/bin/chromium")
        for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                  "--window-size=1500,1300", "--user-data-dir=" + os.path.join(cls.dir, "profile")):
            opts.add_argument(a)
        service = Service(executable_path=os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver"))
        cls.driver = webdriver.Chrome(service=service, options=opts)
        cls.driver.get(cls.editor.url)
        cls.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".rollout .ctl"))

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        finally:
            code = cls.editor.stop()
            shutil.rmtree(cls.dir, ignore_errors=True)
        if code != 0:
            raise AssertionError("patinova edit ended with %r after SIGINT" % code)

    # --- helpers ----------------------------------------------------------

    @classmethod
    def until(cls, cond, what="condition"):
        # The page redraws lists when the state changes: an element found
        # just before a redraw is stale, and the condition is asked again.
        return WebDriverWait(cls.driver, WAIT,
                             ignored_exceptions=(StaleElementReferenceException,)).until(cond, what)

    def ctl(self, rollout, control):
        return self.driver.find_element(By.ID, "c-%d-%d" % (rollout, control))

    def state(self):
        status, s = self.editor.api("/api/state")
        self.assertEqual(status, 200)
        return s

    def control(self, rollout, control):
        for r in self.state()["rollouts"]:
            if r["id"] == rollout:
                for c in r["controls"]:
                    if c["id"] == control:
                        return c
        self.fail("no control %d in rollout %d" % (control, rollout))

    def text_of(self, rollout, control):
        return self.driver.execute_script("return arguments[0].textContent;", self.ctl(rollout, control))

    def expand(self, rollout):
        root = self.driver.find_element(By.ID, "rollout-%d" % rollout)
        if "open" not in root.get_attribute("class"):
            root.find_element(By.CSS_SELECTOR, ".title").click()
            self.until(lambda d: "open" in root.get_attribute("class"), "rollout %d opens" % rollout)

    def type_into(self, rollout, control, text):
        el = self.ctl(rollout, control)
        el.click()
        el.send_keys(Keys.CONTROL, "a")
        el.send_keys(text, Keys.ENTER)

    def modal(self):
        """Caption, text and buttons of the message box once it shows."""
        box = self.until(lambda d: d.find_element(By.ID, "modal").is_displayed()
                         and all(b.text for b in d.find_elements(By.CSS_SELECTOR, "#modal-buttons button"))
                         and d.find_element(By.ID, "modal"), "a message box")
        caption = box.find_element(By.ID, "modal-caption").text
        text = self.driver.execute_script("return document.getElementById('modal-text').textContent;")
        buttons = [b.text for b in box.find_elements(By.CSS_SELECTOR, "#modal-buttons button")]
        return caption, text, buttons

    def answer(self, name):
        serial = self.driver.find_element(By.ID, "modal").get_attribute("data-serial")
        self.driver.find_element(By.CSS_SELECTOR, "#modal-buttons button[data-answer='%s']" % name).click()
        self.until(lambda d: not d.find_element(By.ID, "modal").is_displayed()
                   or d.find_element(By.ID, "modal").get_attribute("data-serial") != serial,
                   "the box closes")

    def image_digest(self, img):
        """SHA-1 of the pixels the browser shows for an <img> (after it loaded)."""
        self.until(lambda d: d.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth > 0;", img), "image loads")
        data = self.driver.execute_script(
            "const i = arguments[0]; const c = document.createElement('canvas');"
            "c.width = i.naturalWidth; c.height = i.naturalHeight;"
            "const g = c.getContext('2d'); g.drawImage(i, 0, 0);"
            "return Array.from(g.getImageData(0, 0, c.width, c.height).data).join(',');", img)
        return hashlib.sha1(data.encode()).hexdigest()

    def full_preview(self, after_serial=0):
        """Digest of the first full-resolution preview newer than after_serial."""
        img = self.driver.find_element(By.ID, "preview")
        self.until(lambda d: int(img.get_attribute("data-serial") or 0) > after_serial
                   and img.get_attribute("data-pass") == img.get_attribute("data-passes"),
                   "a full-resolution preview")
        return int(img.get_attribute("data-serial")), self.image_digest(img)

    def ini(self):
        with open(os.path.join(self.config, "patinova.ini")) as f:
            return f.read()

    # --- the tests, in the order a user might go ----------------------------

    def test_01_six_rollouts_in_the_hosts_order(self):
        rollouts = self.driver.find_elements(By.CSS_SELECTOR, "#panel > .rollout")
        titles = [r.find_element(By.CSS_SELECTOR, ".title").text for r in rollouts]
        self.assertEqual(titles, ["Patinova Main", "Object Exclusion + Inclusion", "Streaks",
                                  "Streak Style", "Sill Edge Details", "Reuse + Store"])
        opened = ["open" in r.get_attribute("class") for r in rollouts]
        self.assertEqual(opened, [True, False, True, True, False, False])
        # Hidden controls stay hidden; the streak style grid shows its empty cells.
        self.assertFalse(self.ctl(MAIN, 1107).is_displayed())
        self.assertFalse(self.ctl(STYLE, 1210).is_displayed())
        empty = [e for e in self.driver.find_elements(By.CSS_SELECTOR, "#rollout-10 .ctl.label")
                 if e.text.strip() == "- - -"]
        self.assertEqual(len(empty), 4)
        note = [e for e in self.driver.find_elements(By.CSS_SELECTOR, "#rollout-9 .ctl.label")
                if "(Size and Length in cm)" in e.text]
        self.assertEqual(len(note), 1)
        self.assertIn("disabled", note[0].get_attribute("class"))  # greyed
        # Kinds, values and ranges as the model has them.
        self.assertEqual(self.ctl(MAIN, 1070).tag_name, "select")
        self.assertEqual(len(Select(self.ctl(MAIN, 1070)).options), 41)
        self.assertEqual(self.ctl(MAIN, 1111).get_attribute("data-kind"), "color")
        self.assertEqual(self.ctl(MAIN, 1112).get_attribute("data-kind"), "map")
        self.assertEqual(self.ctl(MAIN, 1118).get_attribute("data-kind"), "check")
        self.assertEqual(self.ctl(MAIN, 1080).get_attribute("data-kind"), "spinner")
        self.assertEqual(self.ctl(REUSE, 1153).get_attribute("data-kind"), "radio")
        self.assertEqual(self.ctl(REUSE, 1154).get_attribute("data-kind"), "file")
        falloff = self.control(MAIN, 1078)
        self.assertEqual([round(v, 6) for v in falloff["range"]], [0.05, 20])

    def test_02_preset_shows_picture_and_help_text(self):
        picture = self.ctl(MAIN, 1149)
        before = self.image_digest(picture)
        key_before = self.control(MAIN, 1149)["image"]["key"]
        help_before = self.text_of(MAIN, 1150)
        Select(self.ctl(MAIN, 1070)).select_by_index(6)
        self.until(lambda d: self.text_of(MAIN, 1150) != help_before, "help text changes")
        help_text = self.text_of(MAIN, 1150)
        self.assertTrue(help_text.strip())
        # The page shows the picture the rollout composed for the entry.
        key = self.control(MAIN, 1149)["image"]["key"]
        self.until(lambda d: self.ctl(MAIN, 1149).get_attribute("data-key") == key, "picture shown")
        if key != key_before:  # the two entries' pictures differ: so does what the page shows
            self.assertNotEqual(self.image_digest(self.ctl(MAIN, 1149)), before)
        self.assertEqual(Select(self.ctl(MAIN, 1070)).first_selected_option.text, "Tectavo + Streaks")
        # The preset set the map's parameters: the model says so, the page shows it.
        self.assertEqual(self.control(MAIN, 1070)["selection"], 6)

    def test_03_spread_note_both_ways(self):
        self.type_into(MAIN, 1074, "-5")
        self.until(lambda d: self.text_of(MAIN, 1150) == SPREAD_NOTE, "the spread note")
        self.type_into(MAIN, 1074, "4")
        self.until(lambda d: self.text_of(MAIN, 1150) == " ", "a single blank")

    def test_04_slope_list_zeroes_the_bias(self):
        for edit, value in ((1082, "1.5"), (1085, "-2"), (1088, "3")):
            self.type_into(MAIN, edit, value)
            self.until(lambda d, e=edit: abs(self.control(MAIN, e)["value"]) > 0.5, "bias set")
        Select(self.ctl(MAIN, 1116)).select_by_visible_text("Off")
        self.assertEqual(self.control(MAIN, 1082)["value"], 1.5)
        Select(self.ctl(MAIN, 1116)).select_by_visible_text("Up")
        self.until(lambda d: all(self.control(MAIN, e)["value"] == 0 for e in (1082, 1085, 1088)),
                   "bias zeroed")
        self.until(lambda d: all(float(self.ctl(MAIN, e).get_attribute("value")) == 0
                                 for e in (1082, 1085, 1088)), "page shows zero bias")

    def test_05_ini_buttons_answer_with_their_message_boxes(self):
        self.type_into(MAIN, 1072, "42cm")
        self.until(lambda d: abs(self.control(MAIN, 1072)["value"] - 42) < 1e-3, "radius 42 cm")
        cases = [
            (1212, "Defaults - patinova.ini", "Successfully saved defaults to patinova.ini",
             ["[IGNOREALLDEFAULTVALUES]", "Dummy=0", "[MAINDEFAULTS]", "[TOPDEFAULTS]", "42.0"]),
            (1213, "Defaults - patinova.ini", "Successfully reset defaults in patinova.ini ",
             ["Dummy=1", "[MAINDEFAULTS]"]),
            (1255, "Main Preset - patinova.ini",
             "Successfully saved custom preset (main rollup + streak rollup) to patinova.ini.",
             ["[MAINPRESET]"]),
        ]
        for button, caption, text, contents in cases:
            with self.subTest(button=button):
                self.ctl(MAIN, button).click()
                self.assertEqual(self.modal(), (caption, text, ["OK"]))
                self.answer("ok")
                ini = self.ini()
                for part in contents:
                    self.assertIn(part, ini)

    def test_06_object_ids_after_confirmation(self):
        def labels():
            return self.driver.execute_script(
                "return Array.from(document.querySelectorAll('#objects input.object-id'), (i) => +i.value);")
        before = labels()
        self.assertEqual(len(before), 24)
        self.assertEqual(before[22:], [0, 0])
        for answer in ("cancel", "ok"):
            self.ctl(STYLE, 1195).click()
            caption, text, buttons = self.modal()
            self.assertEqual(caption, "Setting Object ID")
            self.assertTrue(text.startswith("Set the G-Buffer Object ID 1,2,3,4,... etc"))
            self.assertEqual(buttons, ["OK", "Cancel"])
            self.answer(answer)
            if answer == "cancel":
                self.assertEqual(labels(), before)
        self.assertEqual(self.modal(), ("Setting Object ID", "Success - Finished ", ["OK"]))
        self.answer("ok")
        self.until(lambda d: labels()[22:] == [23, 24], "benches get their positions")
        self.assertEqual(labels()[:22], before[:22])

    def test_07_reuse_file_label(self):
        self.expand(REUSE)
        exr = os.path.join(self.dir, "facade_dirt.exr")
        subprocess.run(["oiiotool", "--create", "8x6", "4", "-d", "float", "-o", exr], check=True)
        self.assertEqual(self.text_of(REUSE, 1157), "")  # "none" replaced when the rollout opened
        for path, label, error in ((os.path.join(self.dir, "missing.exr"), "", "no such file"),
                                   (self.dir, "", "directory"),
                                   (exr, "facade_dirt.exr", None)):
            with self.subTest(path=path):
                self.ctl(REUSE, 1154).click()
                field = self.until(lambda d: d.find_element(By.CSS_SELECTOR, "#popover input.path"))
                field.send_keys(Keys.CONTROL, "a")
                field.send_keys(path, Keys.ENTER)
                if error:
                    self.until(lambda d: error in d.find_element(By.CSS_SELECTOR, "#popover .error").text,
                               "the refusal")
                    self.driver.find_element(By.CSS_SELECTOR, "#popover button:not(.apply)").click()
                else:
                    self.until(lambda d: self.text_of(REUSE, 1157) == label, "the label")
        self.assertEqual(self.control(REUSE, 1154)["fileName"], exr)
        # The button with the full path stays inside its own box: it does not
        # cover the label with the file's name.
        button, label = self.ctl(REUSE, 1154), self.ctl(REUSE, 1157)
        overlap = self.driver.execute_script(
            "const a = arguments[0], b = arguments[1], r = a.getBoundingClientRect(), s = b.getBoundingClientRect();"
            "const w = a.scrollWidth > a.clientWidth && getComputedStyle(a).overflow === 'visible';"
            "return w || (r.right > s.left && r.left < s.right && r.bottom > s.top && r.top < s.bottom);",
            button, label)
        self.assertFalse(overlap)
        path = os.path.join(OUT, "editor_reuse_screenshot.png")
        self.driver.save_screenshot(path)
        # Cleared with the popover's Clear (one change for Undo), then set again.
        undo = self.state()["history"]["undo"]
        self.ctl(REUSE, 1154).click()
        self.until(lambda d: d.find_element(By.CSS_SELECTOR, "#popover button.clear")).click()
        self.until(lambda d: self.control(REUSE, 1154)["fileName"] == "", "the file cleared")
        self.until(lambda d: self.text_of(REUSE, 1157) == "", "no file's name")
        self.assertEqual(self.state()["history"]["undo"], undo + 1)
        self.driver.find_element(By.ID, "undo").click()
        self.until(lambda d: self.control(REUSE, 1154)["fileName"] == exr, "the file back")
        status, reply = self.editor.api("/api/action", {"action": "clear_file", "parameter": "Radius"})
        self.assertEqual((status, reply["error"]), (422, "Radius: not a file name, nothing to clear"))

    def test_08_tooltip_on_hover(self):
        ActionChains(self.driver).move_to_element(self.ctl(MAIN, 1080)).perform()
        tip = self.until(lambda d: d.find_element(By.ID, "tooltip").is_displayed()
                         and d.find_element(By.ID, "tooltip"), "the tooltip")
        self.assertIn("Radius determines how far the effect reaches", tip.text)
        ActionChains(self.driver).move_to_element(self.ctl(MAIN, 1078)).perform()
        self.until(lambda d: "Falloff determines" in d.find_element(By.ID, "tooltip").text, "next tip")
        self.assertIn("Range 0.05 to 20", self.driver.find_element(By.ID, "tooltip").text)

    def test_09_map_button_takes_a_noise(self):
        self.ctl(MAIN, 1112).click()
        pop = self.until(lambda d: d.find_element(By.ID, "popover").is_displayed()
                         and d.find_element(By.ID, "popover"))
        Select(pop.find_element(By.CSS_SELECTOR, "select.kind")).select_by_visible_text("Noise")
        size = pop.find_element(By.CSS_SELECTOR, "input[name='Size']")
        size.send_keys(Keys.CONTROL, "a")
        size.send_keys("20cm")
        pop.find_element(By.CSS_SELECTOR, "button.apply").click()
        self.until(lambda d: self.ctl(MAIN, 1112).text == "Noise", "the button shows the map")
        self.assertEqual(self.control(MAIN, 1112)["subMapClass"], "Noise")

    def test_10_preview_follows_the_radius(self):
        serial, first = self.full_preview()
        self.type_into(MAIN, 1072, "5cm")
        serial2, second = self.full_preview(serial)
        self.assertNotEqual(first, second)
        path = os.path.join(OUT, "editor_screenshot.png")
        self.driver.execute_script("window.scrollTo(0, 0);")
        self.driver.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)

    def test_11_save_scene_writes_what_the_editor_shows(self):
        target = os.path.join(self.dir, "saved.json")
        field = self.driver.find_element(By.ID, "save-path")
        field.clear()
        field.send_keys(target)
        self.driver.find_element(By.ID, "save-button").click()
        self.until(lambda d: "saved" in d.find_element(By.ID, "save-result").text, "saved")
        with open(target) as f:
            saved = json.load(f)
        self.assertIn("maps", saved)
        labels = [o.get("label", 0) for o in saved["objects"][1:]]
        self.assertEqual(labels, [23, 24])
        out = os.path.join(self.dir, "again.png")
        # As `patinova render` renders it by default, as the finished preview is.
        subprocess.run([BIN, "render", target, "--config-dir", self.config, "-o", out,
                        "--no-progress"], check=True, capture_output=True)
        self.assertTrue(os.path.getsize(out) > 0)
        field.clear()
        field.send_keys(os.path.join(self.dir, "no-such-folder", "x.json"))
        self.driver.find_element(By.ID, "save-button").click()
        self.until(lambda d: "does not exist" in d.find_element(By.ID, "save-result").text, "refused")

    def test_12_web_buttons_open_a_tab(self):
        handles = set(self.driver.window_handles)
        self.ctl(MAIN, 1182).click()
        self.until(lambda d: len(d.window_handles) > len(handles), "a new tab")
        self.assertTrue(self.state()["opened"][-1]["url"].startswith("http"))

    def test_13_api_refuses_bad_actions_and_changes_nothing(self):
        before = self.control(MAIN, 1073)["value"]
        cases = [
            ({"action": "spinner", "rollout": MAIN, "control": 9999, "value": 1}, 422, "9999"),
            ({"action": "spinner", "rollout": MAIN, "control": 1078, "value": 50}, 422, "range"),
            ({"action": "spinner_text", "rollout": MAIN, "control": 1073, "text": "abc"}, 422, ""),
            ({"action": "spinner", "rollout": 77, "control": 1078, "value": 1}, 422, "77"),
            ({"action": "spinner", "rollout": MAIN, "control": "1078", "value": 1}, 400, "control"),
            ({"action": "launch", "rollout": MAIN, "control": 1078}, 400, "unknown action"),
            ({"rollout": MAIN}, 400, "action"),
            (b"{not json", 400, "malformed request"),
            ({"action": "answer", "serial": 12345, "answer": "ok"}, 409, "no message box"),
            ({"action": "save_scene", "path": "/etc/passwd"}, 422, ".json"),
        ]
        for body, status, error in cases:
            with self.subTest(body=body):
                got, reply = self.editor.api("/api/action", body)
                self.assertEqual(got, status, reply)
                self.assertIn(error, reply.get("error", ""))
        self.assertEqual(self.control(MAIN, 1073)["value"], before)
        got, reply = self.editor.api("/api/state", headers={"Origin": "http://evil.example"})
        self.assertEqual(got, 403)
        req = urllib.request.Request(self.editor.base + "/api/state")
        with self.assertRaises(urllib.error.HTTPError) as e:
            urllib.request.urlopen(req, timeout=WAIT)
        self.assertEqual(e.exception.code, 403)
        self.assertEqual(self.editor.api("/api/state")[0], 200)  # still serving

    def canvas_pixels(self, src):
        """The RGBA bytes the browser decodes from an image address, as a list."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1]; const i = new Image();"
            "i.onload = () => { const c = document.createElement('canvas');"
            "  c.width = i.naturalWidth; c.height = i.naturalHeight;"
            "  const g = c.getContext('2d'); g.drawImage(i, 0, 0);"
            "  done(Array.from(g.getImageData(0, 0, c.width, c.height).data)); };"
            "i.onerror = () => done(null); i.src = arguments[0];", src)

    def test_14_preview_is_the_delivered_png(self):
        serial, _ = self.full_preview()
        target = os.path.join(self.dir, "shown.json")
        self.assertEqual(self.editor.api("/api/action", {"action": "save_scene", "path": target})[0], 200)
        out = os.path.join(self.dir, "shown.png")
        # As `patinova render` renders it by default, as the finished preview is.
        subprocess.run([BIN, "render", target, "--config-dir", self.config, "-o", out,
                        "--no-progress"], check=True, capture_output=True)
        with open(out, "rb") as f:
            delivered = "data:image/png;base64," + base64.b64encode(f.read()).decode()
        img = self.driver.find_element(By.ID, "preview")
        self.assertEqual(int(img.get_attribute("data-serial")), serial)  # nothing changed since
        shown = self.canvas_pixels(img.get_attribute("src"))
        png = self.canvas_pixels(delivered)
        self.assertIsNotNone(shown)
        self.assertEqual(len(shown), 320 * 240 * 4)
        self.assertTrue(shown == png, "the page draws other pixels than the PNG holds")
        # The background is transparent in both, shown over a checkerboard.
        self.assertEqual(shown[3], 0)
        self.assertIn("alpha", img.get_attribute("class"))
        # Alpha off: the colours with alpha 1; on again: the PNG.
        self.driver.find_element(By.ID, "preview-alpha").click()
        self.until(lambda d: "alpha=0" in img.get_attribute("src"), "the opaque variant")
        opaque = self.canvas_pixels(img.get_attribute("src"))
        self.assertEqual(opaque[3::4], [255] * (320 * 240))
        self.driver.find_element(By.ID, "preview-alpha").click()
        self.until(lambda d: "alpha=0" not in img.get_attribute("src"), "the PNG again")
        path = os.path.join(OUT, "editor_preview_screenshot.png")
        self.driver.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)

    def test_15_colour_picker_stores_the_colour_it_shows(self):
        def to_linear(b):
            s = b / 255.0
            return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4
        swatch = self.ctl(MAIN, 1111)
        before = self.control(MAIN, 1111)["color"]
        alpha = before[3]
        swatch.click()
        picker = self.until(lambda d: d.find_element(By.CSS_SELECTOR, "#popover input.picker"))
        self.driver.execute_script(
            "arguments[0].value = '#803020'; arguments[0].dispatchEvent(new Event('change'));", picker)
        want = [to_linear(v) for v in (0x80, 0x30, 0x20)]
        self.until(lambda d: all(abs(a - b) < 1e-6 for a, b in
                                 zip(self.control(MAIN, 1111)["color"], want)), "the colour stored")
        self.assertEqual(self.control(MAIN, 1111)["color"][3], alpha)
        self.until(lambda d: swatch.value_of_css_property("background-color") == "rgba(128, 48, 32, 1)",
                   "the swatch shows what was picked")
        srgb = self.driver.find_elements(By.CSS_SELECTOR, "#popover input.srgb")
        self.assertEqual([i.get_attribute("value") for i in srgb], ["128", "48", "32"])
        # Numbers: 0-1 is the stored value, 0-255 the colour shown.
        units = self.driver.find_elements(By.CSS_SELECTOR, "#popover input.linear")
        units[0].send_keys(Keys.CONTROL, "a")
        units[0].send_keys("0.5", Keys.TAB)
        self.until(lambda d: abs(self.control(MAIN, 1111)["color"][0] - 0.5) < 1e-6, "0.5 stored")
        self.until(lambda d: srgb[0].get_attribute("value") == "188", "shown as 188")
        srgb[1].send_keys(Keys.CONTROL, "a")
        srgb[1].send_keys("255", Keys.TAB)
        self.until(lambda d: abs(self.control(MAIN, 1111)["color"][1] - 1.0) < 1e-6, "255 stored as 1")
        path = os.path.join(OUT, "editor_colour_screenshot.png")
        self.driver.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        # Cancel puts back the colour the swatch had when it opened.
        self.driver.find_element(By.CSS_SELECTOR, "#popover .actions button:not(.apply)").click()
        self.until(lambda d: d.find_element(By.ID, "popover").get_attribute("hidden") is not None, "closed")
        self.until(lambda d: all(abs(a - b) < 1e-6 for a, b in
                                 zip(self.control(MAIN, 1111)["color"], before)), "restored")

    def test_16_override_note_at_the_control_and_clearing_it(self):
        dirt = [c["id"] for r in self.state()["rollouts"] if r["id"] == MAIN
                for c in r["controls"] if c.get("paramName") == "Dirt" and c["kind"] == "color"][0]
        mark = self.until(lambda d: d.find_element(By.ID, "ov-%d-%d" % (MAIN, dirt)), "the mark at Dirt")
        self.assertIn("Occluded Color = 0.2 0.18 0.15 1", mark.get_attribute("title"))
        self.assertIn("mentalray renders", mark.get_attribute("title"))
        # Only the controls the parameter feeds carry it.
        marks = self.driver.find_elements(By.CSS_SELECTOR, "button.override")
        self.assertEqual({m.get_attribute("data-parameter") for m in marks}, {"Occluded Color"})
        mark.click()
        clear = self.until(lambda d: d.find_element(By.CSS_SELECTOR, "#popover button.apply"), "the offer")
        self.assertEqual(clear.text, "Clear Occluded Color")
        path = os.path.join(OUT, "editor_override_screenshot.png")
        self.driver.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        clear.click()
        self.until(lambda d: not d.find_elements(By.CSS_SELECTOR, "button.override"), "the mark goes")
        self.assertEqual(self.state()["overrides"], [])

    def test_17_number_fields_clamp_round_restore_and_count_every_click(self):
        status = lambda: self.driver.find_element(By.ID, "status").text
        # Beyond the range: the range's end, with a note saying so.
        self.type_into(MAIN, 1073, "999")
        self.until(lambda d: self.control(MAIN, 1073)["value"] == 20, "falloff clamped to 20")
        self.until(lambda d: "Falloff: 999 is above the range 0.05 to 20; set to 20" in status(), "the note")
        self.until(lambda d: self.ctl(MAIN, 1073).get_attribute("value") == "20", "the field shows 20")
        # A whole number written with a fraction in an integer field.
        self.type_into(MAIN, 1113, "50.0")
        self.until(lambda d: self.control(MAIN, 1113)["value"] == 50, "samples 50")
        # Escape puts back the value shown; nothing is sent.
        field = self.ctl(MAIN, 1073)
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys("7", Keys.ESCAPE)
        self.until(lambda d: field.get_attribute("value") == "20", "the field shows 20 again")
        self.assertEqual(self.control(MAIN, 1073)["value"], 20)
        # Five clicks 100 ms apart, faster than the editor answers: all count.
        step = self.control(MAIN, 1114).get("step") or 1
        up = self.ctl(MAIN, 1114).find_elements(By.TAG_NAME, "button")[0]
        self.driver.execute_script(
            "const b = arguments[0]; for (let i = 0; i < 5; ++i) setTimeout(() => b.click(), 100 * i);", up)
        self.until(lambda d: self.control(MAIN, 1113)["value"] == 50 + 5 * step, "five steps up")
        import time
        time.sleep(0.5)  # nothing more arrives after the five
        self.assertEqual(self.control(MAIN, 1113)["value"], 50 + 5 * step)

    def test_18_undo_and_redo_a_preset_choice(self):
        before = self.control(MAIN, 1070)["selection"]
        radius = self.control(MAIN, 1072)["value"]
        undo = self.driver.find_element(By.ID, "undo")
        count = int(undo.get_attribute("data-count"))
        Select(self.ctl(MAIN, 1070)).select_by_index(4)
        self.until(lambda d: self.control(MAIN, 1070)["selection"] == 4, "preset 4")
        changed = self.control(MAIN, 1072)["value"]
        self.assertNotEqual(changed, radius)
        self.until(lambda d: int(undo.get_attribute("data-count")) == count + 1, "one more to undo")
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
        self.until(lambda d: self.control(MAIN, 1070)["selection"] == before, "Ctrl+Z: the preset before")
        self.assertEqual(self.control(MAIN, 1072)["value"], radius)
        self.until(lambda d: Select(self.ctl(MAIN, 1070)).first_selected_option.text
                   == Select(self.ctl(MAIN, 1070)).options[before].text, "the list shows it")
        redo = self.driver.find_element(By.ID, "redo")
        self.until(lambda d: redo.is_enabled(), "redo offered")
        redo.click()
        self.until(lambda d: self.control(MAIN, 1070)["selection"] == 4, "redone")
        self.assertEqual(self.control(MAIN, 1072)["value"], changed)
        ActionChains(self.driver).key_down(Keys.CONTROL).key_down(Keys.SHIFT).send_keys("z") \
            .key_up(Keys.SHIFT).key_up(Keys.CONTROL).perform()  # nothing left to redo: refused
        self.until(lambda d: "nothing to redo" in d.find_element(By.ID, "status").text, "the refusal")
        self.assertFalse(redo.is_enabled())

    def test_19_tooltips_everywhere_and_labels_in_messages(self):
        for r in (EXCLUSION, SILL, REUSE):
            self.expand(r)
        shown, missing = self.driver.execute_script(
            "const all = Array.from(document.querySelectorAll('#panel .ctl'))"
            ".filter((e) => !e.classList.contains('hidden') && !e.classList.contains('label')"
            " && !e.classList.contains('group'));"
            "return [all.length, all.filter((e) => !(e.dataset.tip || '').trim()).map((e) => e.id)];")
        self.assertGreater(shown, 60)
        self.assertEqual(missing, [])
        self.assertIn("Upper Edge", self.ctl(MAIN, 1100).get_attribute("data-tip"))  # its map button
        self.assertIn("Documentation (web)", self.ctl(MAIN, 1182).get_attribute("data-tip"))
        # A refusal names the field as the rollout shows it, not by its internal name.
        self.type_into(MAIN, 1093, "tall")
        self.until(lambda d: d.find_element(By.ID, "status").text.startswith('Upper Edge: "tall"'), "the label")
        self.type_into(MAIN, 1093, "99")
        self.until(lambda d: "Upper Edge: 99 is above the range" in d.find_element(By.ID, "status").text,
                   "the note with the label")
        self.type_into(MAIN, 1093, "1")

    def test_20_drag_wheel_and_arrow_keys_on_a_number_field(self):
        self.type_into(MAIN, 1113, "40")
        self.until(lambda d: self.control(MAIN, 1113)["value"] == 40, "samples 40")
        step = self.control(MAIN, 1114).get("step") or 1
        spinner = self.ctl(MAIN, 1114)
        # Three wheel notches up, then one down with Shift (10 steps).
        for dy, shift in ((-100, False), (-100, False), (-100, False), (100, True)):
            self.driver.execute_script(
                "arguments[0].dispatchEvent(new WheelEvent('wheel', {deltaY: arguments[1], shiftKey: arguments[2],"
                " bubbles: true, cancelable: true}));", spinner, dy, shift)
        want = 40 + 3 * step - 10 * step
        self.until(lambda d: self.control(MAIN, 1113)["value"] == want, "wheel: +3, -10 steps")
        # Dragging up 40 pixels: 10 steps.
        self.driver.execute_script(
            "const s = arguments[0], r = s.getBoundingClientRect(), x = r.left + 3, y = r.top + 3;"
            "const ev = (t, dy) => new PointerEvent(t, {clientX: x, clientY: y + dy, button: 0, bubbles: true});"
            "s.dispatchEvent(ev('pointerdown', 0));"
            "for (let dy = -5; dy >= -40; dy -= 5) window.dispatchEvent(ev('pointermove', dy));"
            "window.dispatchEvent(ev('pointerup', -40));", spinner)
        want += 10 * step
        self.until(lambda d: self.control(MAIN, 1113)["value"] == want, "drag: +10 steps")
        # Arrow keys in the field: up twice, Shift+down once; the field follows.
        field = self.ctl(MAIN, 1113)
        field.click()
        field.send_keys(Keys.ARROW_UP, Keys.ARROW_UP, Keys.SHIFT, Keys.ARROW_DOWN, Keys.SHIFT)
        want += 2 * step - 10 * step
        self.until(lambda d: self.control(MAIN, 1113)["value"] == want, "keys: +2, -10 steps")
        self.until(lambda d: field.get_attribute("value") == str(int(want)), "the field shows it")
        field.send_keys(Keys.ESCAPE)

    def test_21_search_filters_controls_by_label_and_opens_their_rollouts(self):
        sill = self.driver.find_element(By.ID, "rollout-%d" % SILL)
        if "open" in sill.get_attribute("class"):  # closed, so the search has to open it
            sill.find_element(By.CSS_SELECTOR, ".title").click()
            self.until(lambda d: "open" not in sill.get_attribute("class"), "the sill rollout closes")
        box = self.driver.find_element(By.ID, "search")
        shown = lambda: self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#panel > .rollout'))"
            ".filter((r) => getComputedStyle(r).display !== 'none').map((r) => +r.dataset.rollout);")
        matches = lambda: self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#panel .ctl.match'), (e) => e.id || e.textContent.trim());")
        cases = [
            # text, rollouts left, an element that matches, one that does not
            ("upper edge", [MAIN], "c-%d-1093" % MAIN, "c-%d-1072" % MAIN),
            ("SILL", None, None, "c-%d-1072" % MAIN),
            ("xyzzy", [], None, None),
        ]
        for text, rollouts, hit, miss in cases:
            with self.subTest(text=text):
                box.send_keys(Keys.CONTROL, "a")
                box.send_keys(text)
                self.until(lambda d: d.find_element(By.ID, "search-count").text, "the count")
                if rollouts is not None:
                    self.until(lambda d: shown() == rollouts, "rollouts with matches")
                if hit:
                    self.assertIn(hit, matches())
                    self.assertNotIn("dim", self.driver.find_element(By.ID, hit).get_attribute("class"))
                if miss and self.driver.find_element(By.ID, miss).is_displayed():
                    self.assertIn("dim", self.driver.find_element(By.ID, miss).get_attribute("class"))
                if text == "SILL":
                    # The closed sill rollout's title holds the text: it
                    # opens, none of its controls dimmed.
                    self.until(lambda d: SILL in shown(), "the sill rollout stays")
                    self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#rollout-%d .ctl.dim" % SILL), [])
                    self.until(lambda d: "open" in d.find_element(By.ID, "rollout-%d" % SILL).get_attribute("class"),
                               "the sill rollout opens")
                if text == "xyzzy":
                    self.assertEqual(matches(), [])
                    self.assertEqual(self.driver.find_element(By.ID, "search-count").text,
                                     "no control is labelled so")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys("sill")
        self.until(lambda d: "open" in d.find_element(By.ID, "rollout-%d" % SILL).get_attribute("class"), "open")
        path = os.path.join(OUT, "editor_search_screenshot.png")
        self.driver.execute_script("window.scrollTo(0, 0);")
        self.driver.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        box.send_keys(Keys.ESCAPE)
        self.until(lambda d: len(shown()) == 6 and not matches()
                   and not d.find_elements(By.CSS_SELECTOR, "#panel .ctl.dim"), "everything back")

    def test_22_changed_from_the_preset_marks_and_reset(self):
        Select(self.ctl(MAIN, 1070)).select_by_index(6)
        self.until(lambda d: self.state()["changedFrom"] == 6, "preset 6 chosen")
        self.until(lambda d: not d.find_elements(By.ID, "ch-%d-1072" % MAIN), "radius as the preset has it")
        radius = self.control(MAIN, 1072)["value"]
        self.type_into(MAIN, 1072, "33cm")
        mark = self.until(lambda d: d.find_element(By.ID, "ch-%d-1072" % MAIN), "the mark at Radius")
        title = mark.get_attribute("title")
        self.assertIn("Radius: changed from the preset \u201CTectavo + Streaks\u201D", title)
        self.assertIn(str(round(radius, 3)).rstrip("0").rstrip("."), title)
        # Only the changed parameter is marked, once (its field, not its spinner).
        marks = [m.get_attribute("data-parameter") for m in self.driver.find_elements(By.CSS_SELECTOR, "button.changed")]
        self.assertEqual(marks.count(self.control(MAIN, 1072)["paramName"]), 1)
        changed = {c["parameter"] for c in self.state()["changed"]}
        self.assertTrue(set(marks) <= changed, (marks, changed))
        path = os.path.join(OUT, "editor_changed_screenshot.png")
        self.driver.execute_script("window.scrollTo(0, 0);")
        self.driver.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        mark.click()
        self.until(lambda d: abs(self.control(MAIN, 1072)["value"] - radius) < 1e-4, "radius reset")
        self.until(lambda d: not d.find_elements(By.ID, "ch-%d-1072" % MAIN), "the mark goes")
        self.until(lambda d: abs(float(self.ctl(MAIN, 1072).get_attribute("value").replace("cm", "")) - radius) < 1e-3,
                   "the field shows it")

    def test_23_save_scene_asks_before_replacing_the_opened_file(self):
        with open(self.scene) as f:
            original = f.read()
        field = self.driver.find_element(By.ID, "save-path")
        confirm = self.driver.find_element(By.ID, "confirm")
        result = lambda: self.driver.find_element(By.ID, "save-result").text
        field.clear()
        field.send_keys(self.scene)
        # Cancel: nothing written.
        self.driver.find_element(By.ID, "save-button").click()
        self.until(lambda d: confirm.is_displayed(), "the question")
        self.assertIn("is the scene file the editor opened", self.driver.find_element(By.ID, "confirm-text").text)
        path = os.path.join(OUT, "editor_save_screenshot.png")
        self.driver.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        self.driver.find_element(By.ID, "confirm-cancel").click()
        self.assertFalse(confirm.is_displayed())
        # Save As: another name in the field, saved as a new file.
        self.driver.find_element(By.ID, "save-button").click()
        self.until(lambda d: confirm.is_displayed(), "the question again")
        self.driver.find_element(By.ID, "confirm-save-as").click()
        other = os.path.join(self.dir, "scene-2.json")
        self.assertEqual(field.get_attribute("value"), other)
        self.assertIn("new file", result())
        self.driver.find_element(By.ID, "save-button").click()
        self.until(lambda d: "saved the scene to " + other in result(), "saved as")
        self.assertFalse(confirm.is_displayed())
        with open(self.scene) as f:
            self.assertEqual(f.read(), original)
        # Replace: the opened file is written.
        field.clear()
        field.send_keys(self.scene)
        self.driver.find_element(By.ID, "save-button").click()
        self.until(lambda d: confirm.is_displayed(), "asked once more")
        self.driver.find_element(By.ID, "confirm-replace").click()
        self.until(lambda d: "saved the scene to " + self.scene in result(), "replaced")
        with open(self.scene) as f:
            self.assertIn("maps", json.load(f))


    def test_24_a_pending_action_causes_no_request_storm_and_keeps_the_preset_list(self):
        # Replies to actions are held back 600 ms in the page, so the server
        # has the new state long before the page does; the change feed must
        # not be asked again and again meanwhile.
        d = self.driver
        d.execute_script("""
            window._pv = { events: 0, pendingEvents: 0, pending: 0 };
            const real = window.fetch;
            window._pvFetch = real;
            window.fetch = function (path, opt) {
              const p = String(path);
              if (p.startsWith('/api/events')) { _pv.events++; if (_pv.pending) _pv.pendingEvents++; }
              if (!p.startsWith('/api/action')) return real(path, opt);
              _pv.pending++;
              return real(path, opt).then((res) => new Promise((r) => setTimeout(() => { _pv.pending--; r(res); }, 600)));
            };
            document.getElementById('c-%d-1070').options[0]._kept = true;""" % MAIN)
        spinner = self.control(MAIN, 1072)["partner"]
        before = self.control(MAIN, 1072)["valueText"]
        self.ctl(MAIN, spinner).find_elements(By.TAG_NAME, "button")[0].click()
        self.until(lambda dr: dr.execute_script("return _pv.pending === 0 && _pv.events > 0;"), "the action's reply")
        self.until(lambda dr: self.control(MAIN, 1072)["valueText"] != before, "the radius stepped")
        pending_events = d.execute_script("window.fetch = window._pvFetch; return _pv.pendingEvents;")
        self.assertLessEqual(pending_events, 4, "change-feed requests while one action was pending")
        self.assertTrue(d.execute_script("return document.getElementById('c-%d-1070').options[0]._kept === true;" % MAIN),
                        "the preset list was built anew")

    def layers_ready(self):
        """Waits for the layers behind the full image (the change feed's preview record)."""
        return self.until(lambda d: self.editor.api("/api/events?state=-1&preview=-1")[1]["preview"]["layers"]["ready"],
                          "the layers of the full image")

    def test_25_layer_views_zoom_and_a_click_on_the_preview(self):
        d = self.driver
        self.full_preview()
        self.layers_ready()
        view = Select(d.find_element(By.ID, "preview-view"))
        img = d.find_element(By.ID, "preview")
        digests = {}
        for name in ("ao", "io", "sill", "mask"):
            view.select_by_value(name)
            self.until(lambda dr: img.get_attribute("data-view") == name
                       and "/api/layer?name=" + name in img.get_attribute("src"), "the %s view" % name)
            digests[name] = self.image_digest(img)
            # A grey image: red, green and blue alike in every pixel.
            grey = d.execute_script(
                "const i = arguments[0]; const c = document.createElement('canvas');"
                "c.width = i.naturalWidth; c.height = i.naturalHeight;"
                "const g = c.getContext('2d'); g.drawImage(i, 0, 0);"
                "const p = g.getImageData(0, 0, c.width, c.height).data; let lo = 255, hi = 0;"
                "for (let k = 0; k < p.length; k += 4) { if (p[k] !== p[k+1] || p[k] !== p[k+2]) return -1;"
                "  lo = Math.min(lo, p[k]); hi = Math.max(hi, p[k]); } return hi - lo;", img)
            self.assertGreaterEqual(grey, 0, "%s: not a grey image" % name)
            if name in ("ao", "mask"):  # io and sill are 0 everywhere in some looks
                self.assertGreater(grey, 0, "%s: a grey image with more than one value" % name)
            if name == "ao":
                path = os.path.join(OUT, "editor_layer_ao_screenshot.png")
                d.save_screenshot(path)
                print("screenshot: " + path, file=sys.stderr)
        self.assertNotEqual(digests["ao"], digests["mask"])
        view.select_by_value("image")
        self.until(lambda dr: img.get_attribute("data-view") == "image", "the image again")

        # 1:1 shows the image at its own size; Fit puts it in the panel again.
        d.find_element(By.ID, "zoom-1").click()
        self.assertEqual(d.execute_script("return arguments[0].clientWidth;", img), 320)
        d.find_element(By.ID, "zoom-fit").click()
        frame = d.find_element(By.ID, "preview-frame")
        self.assertLessEqual(img.size["width"], frame.size["width"])
        self.assertNotEqual(img.size["width"], 320)

        # A click in the middle of the facade names the object and its values,
        # selects its row and outlines it.
        ActionChains(d).move_to_element(img).click().perform()
        probe = d.find_element(By.ID, "probe")
        self.until(lambda dr: "AO " in probe.text and "IO " in probe.text and "Sill " in probe.text, "the values there")
        index = int(probe.get_attribute("data-object"))
        name = self.state()["objects"][index]["name"]
        self.assertTrue(probe.text.startswith(name + " (Object ID "), probe.text)
        row = d.find_element(By.CSS_SELECTOR, "#objects tr[data-index='%d']" % index)
        self.assertIn("selected", row.get_attribute("class"))
        mark = d.find_element(By.ID, "preview-highlight")
        self.until(lambda dr: mark.is_displayed() and "object=%d" % index in mark.get_attribute("src"), "the outline")
        self.image_digest(mark)  # loaded
        self.assertEqual(mark.size, img.size)
        path = os.path.join(OUT, "editor_probe_screenshot.png")
        d.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        row.find_element(By.CSS_SELECTOR, "td.name").click()  # clicked again: no outline
        self.assertFalse(mark.is_displayed())

    def test_26_object_id_edited_in_the_list_and_a_shared_one_flagged(self):
        d = self.driver
        objects = self.state()["objects"]
        left = next(i for i, o in enumerate(objects) if o["name"] == "bench left")
        right = next(i for i, o in enumerate(objects) if o["name"] == "bench right")
        row = lambda i: d.find_element(By.CSS_SELECTOR, "#objects tr[data-index='%d']" % i)

        def type_id(i, text):
            field = row(i).find_element(By.CSS_SELECTOR, "input.object-id")
            field.click()
            field.send_keys(Keys.CONTROL, "a")
            field.send_keys(text, Keys.ENTER)

        # The object-ID pass gave the benches their positions, 23 and 24,
        # which two of the facade's sills have already: flagged.
        self.assertEqual(objects[left]["label"], 23)
        self.assertTrue(objects[left]["duplicate"])
        self.assertIn("also the ID of sill", row(left).get_attribute("title"))
        type_id(right, "500")
        self.until(lambda dr: self.state()["objects"][right]["label"] == 500, "ID 500")
        self.until(lambda dr: "duplicate" not in row(right).get_attribute("class"), "a free ID unflagged")
        type_id(right, "23")
        self.until(lambda dr: self.state()["objects"][right]["label"] == 23, "ID 23")
        self.until(lambda dr: "duplicate" in row(right).get_attribute("class"), "the shared ID flagged")
        self.assertIn("bench left", row(right).get_attribute("title"))
        path = os.path.join(OUT, "editor_objects_screenshot.png")
        d.execute_script("document.getElementById('objects-wrap').scrollTop = 1e6;")
        d.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        # A refused ID shows the server's message and the old value again.
        type_id(right, "-3")
        self.until(lambda dr: "is not a whole number" in dr.find_element(By.ID, "status").text, "the message")
        self.until(lambda dr: row(right).find_element(By.CSS_SELECTOR, "input.object-id").get_attribute("value")
                   == "23", "the value shown again")
        # Undo: 500 again, unflagged.
        d.find_element(By.ID, "undo").click()
        self.until(lambda dr: self.state()["objects"][right]["label"] == 500, "undone")
        self.until(lambda dr: "duplicate" not in row(right).get_attribute("class"), "unflagged again")

    def test_27_orbit_then_reset_to_the_scene_camera(self):
        d = self.driver
        img = d.find_element(By.ID, "preview")
        reset = d.find_element(By.ID, "camera-reset")
        serial, before = self.full_preview()
        undo = self.state()["history"]["undo"]
        self.assertFalse(reset.is_enabled())
        ActionChains(d).move_to_element(img).click_and_hold().move_by_offset(40, 0).move_by_offset(40, 10) \
            .release().perform()
        self.until(lambda dr: self.state()["camera"]["view"], "the view camera")
        self.until(lambda dr: reset.is_enabled(), "reset offered")
        serial, orbited = self.full_preview(serial)
        self.assertNotEqual(orbited, before)
        self.assertEqual(self.state()["history"]["undo"], undo, "a view is not a change to undo")
        path = os.path.join(OUT, "editor_orbit_screenshot.png")
        d.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        # The wheel zooms the view as well.
        d.execute_script("arguments[0].dispatchEvent(new WheelEvent('wheel', {deltaY: -100, bubbles: true, cancelable: true}));", img)
        serial, zoomed = self.full_preview(serial)
        self.assertNotEqual(zoomed, orbited)
        reset.click()
        self.until(lambda dr: not self.state()["camera"]["view"], "the scene camera")
        serial, after = self.full_preview(serial)
        self.assertEqual(after, before, "the scene camera's image after reset")
        self.assertFalse(reset.is_enabled())
        # Orbited again and saved to the scene: one change, which Undo takes back.
        save = d.find_element(By.ID, "camera-save")
        ActionChains(d).move_to_element(img).click_and_hold().move_by_offset(-60, 0).release().perform()
        self.until(lambda dr: save.is_enabled(), "save offered")
        serial, moved = self.full_preview(serial)
        save.click()
        self.until(lambda dr: not self.state()["camera"]["view"], "the view is the scene's camera")
        self.assertEqual(self.state()["history"]["undo"], undo + 1)
        self.assertFalse(save.is_enabled())
        serial, saved = self.full_preview(serial)
        self.assertEqual(saved, moved, "the scene's camera now shows the view")
        d.find_element(By.ID, "undo").click()
        serial, undone = self.full_preview(serial)
        self.assertEqual(undone, before, "undo: the scene's camera before")

    def test_28_split_view_against_another_preset_and_the_last_saved_state(self):
        d = self.driver
        sel = Select(d.find_element(By.ID, "compare"))
        names = [o.text for o in sel.options]
        self.assertEqual(names[:2], ["Off", "Last saved"])
        self.assertIn("Preset: Tiles (Thin)", names)
        self.full_preview()
        other = d.find_element(By.ID, "compare-image")
        sel.select_by_visible_text("Preset: Tiles (Thin)")
        self.until(lambda dr: other.is_displayed() and "/api/compare" in (other.get_attribute("src") or ""), "B shown")
        self.image_digest(other)  # loaded
        self.assertEqual(self.state()["compare"]["against"], "preset")
        split = d.find_element(By.ID, "split")
        d.execute_script("arguments[0].value = 30; arguments[0].dispatchEvent(new Event('input'));", split)
        self.assertEqual(other.value_of_css_property("clip-path"), "inset(0px 70% 0px 0px)")
        path = os.path.join(OUT, "editor_split_screenshot.png")
        d.save_screenshot(path)
        print("screenshot: " + path, file=sys.stderr)
        serial = other.get_attribute("data-serial")
        sel.select_by_value("saved")
        self.until(lambda dr: other.get_attribute("data-serial") != serial, "the last saved state")
        self.assertEqual(self.state()["compare"]["against"], "saved")
        sel.select_by_value("off")
        self.until(lambda dr: not other.is_displayed(), "no split")
        self.assertFalse(d.find_element(By.ID, "split-row").is_displayed())

if __name__ == "__main__":
    unittest.main(verbosity=2)
