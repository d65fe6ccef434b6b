// The browser build in headless Chromium: the menu draws, the bot finishes course 1, a reload
// keeps its coins, touches on the joystick roll the ball, and the console stays free of errors.
// Usage: node browser-test.js http://127.0.0.1:PORT/   (chromium on PATH or in $CHROMIUM)
"use strict";
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");

const base = process.argv[2];
const outDir = process.argv[3] || ".";
// The desktop build's picture of the same bot run's finish, to hold the page's picture against.
const desktopFinish = process.argv[4];
const chromium = process.env.CHROMIUM ||
  process.env.PATH.split(":").map((d) => path.join(d, "chromium")).find((p) => fs.existsSync(p));
// Every log line reaches the console (the test waits for some of the informational ones).
const quiet = "ad-offline=1&offline=1&verbose=1";
const failures = [];
const consoleErrors = [];
let lines = [];

function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures.push(what);
}

async function until(page, predicate, seconds, what) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if (await predicate()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("timed out after " + seconds + " s waiting for " + what);
}

// Waits for `n` of the page's animation frames: the game draws one frame in each, so an input
// given between them reaches the game in a frame of its own however slow the machine is.
async function frames(page, n) {
  await page.evaluate((n) => new Promise((done) => {
    const tick = () => (--n <= 0 ? done() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }), n);
}

// Holds an input until the ball has rolled more than `metres` from `from` (or `seconds` pass):
// a loaded machine draws fewer frames a second, so a fixed hold would roll it less.
async function rollsFrom(page, from, metres, seconds) {
  const end = Date.now() + seconds * 1000;
  let moved = 0;
  while (Date.now() < end) {
    await frames(page, 5);
    const at = (await where(page, "Ball")).position;
    moved = Math.hypot(at[0] - from[0], at[2] - from[2]);
    if (moved > metres) break;
  }
  return moved;
}

// Opens the page at `query` and waits for the game's own line matching `pattern`.
async function open(page, query, pattern, seconds) {
  lines = [];
  const start = Date.now();
  await page.goto(base + query, {waitUntil: "load"});
  await until(page, async () => lines.some((l) => pattern.test(l)), seconds, String(pattern));
  return Date.now() - start;
}

const where = (page, p) => page.evaluate((q) => Module.where(q), p);

// The centre of an interface object in CSS pixels from the top left.
async function centre(page, p) {
  const w = await where(page, p);
  if (!w.found || !w.rect) throw new Error(p + ": not found");
  const [cw, ch, dpr] = await page.evaluate(() => [canvas.width, canvas.height, devicePixelRatio]);
  const [x, y, width, height] = w.rect;
  return {x: (x + width / 2) / dpr, y: (ch - y - height / 2) / dpr, cw, ch};
}

// What the page's own decoder makes of a picture, and of a second one beside it: the shares of
// its pixels that are sea blue, near white and button green, and how far the second is from it
// (the mean difference and the share of pixels off by more than 32 levels in some channel).
function pictures(page, a, b) {
  const text = (png) => (png ? Buffer.from(png).toString("base64") : "");
  return page.evaluate(async (pa, pb) => {
    const pixels = async (b64) => {
      const img = new Image();
      img.src = "data:image/png;base64," + b64;
      await img.decode();
      const g = new OffscreenCanvas(img.width, img.height).getContext("2d");
      g.drawImage(img, 0, 0);
      return {w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data};
    };
    const x = await pixels(pa);
    const n = x.d.length / 4;
    let blue = 0, white = 0, green = 0;
    for (let i = 0; i < x.d.length; i += 4) {
      const [r, g, b] = [x.d[i], x.d[i + 1], x.d[i + 2]];
      if (b > r + 25 && b > 80) blue++;
      if (r > 200 && g > 200 && b > 200) white++;
      if (g > r + 60 && g > b + 20) green++;
    }
    const result = {blue: blue / n, white: white / n, green: green / n};
    if (!pb) return result;
    const y = await pixels(pb);
    if (x.w !== y.w || x.h !== y.h) return {...result, sameSize: false, mean: 255, shareOff: 1};
    let sum = 0, off = 0;
    for (let i = 0; i < x.d.length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 3; k++) {
        const e = Math.abs(x.d[i + k] - y.d[i + k]);
        sum += e;
        worst = Math.max(worst, e);
      }
      if (worst > 32) off++;
    }
    return {...result, sameSize: true, mean: sum / (n * 3), shareOff: off / n};
  }, text(a), text(b));
}

(async () => {
  if (!chromium) throw new Error("chromium is not installed (tools/setup.sh web installs it)");
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  // Chromium will not start as root with its sandbox; a player's browser keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args,
    protocolTimeout: 120000});
  try {
    const listen = (page) => {
      page.on("console", (m) => {
        const text = m.text();
        lines.push(text);
        if (process.env.TIDERUN_WEB_VERBOSE) console.log("  page: " + text);
        if (m.type() === "error" && /error|exception|abort|failed|cannot/i.test(text) &&
            !/^tiderun: script /.test(text)) {
          consoleErrors.push(text);
        }
      });
      page.on("pageerror", (e) => consoleErrors.push("page error: " + e.message));
    };
    const pageIn = async (context) => {
      const page = await context.newPage();
      await page.setViewport({width: 800, height: 600, hasTouch: true});
      listen(page);
      return page;
    };
    const saved = (page) => until(page, () => page.evaluate(() => Module.tiderunSaved()), 10, "the save to finish");
    const files = (page, map) => page.evaluateOnNewDocument((m) => { window.tiderunFiles = m; }, map);

    // 1. First start: the privacy question over the menu, in the menu's colours; a tap, as a
    // phone gives it, accepts.
    {
      const context = await browser.createBrowserContext();
      const page = await pageIn(context);
      const firstFrame = await open(page, "?" + quiet, /first frame drawn/, 30);
      // A figure for the budget (3 s), not a pass or fail: the machine's load moves it.
      console.log("web: page load to the first menu frame " + firstFrame + " ms");
      await until(page, async () => (await where(page, "Canvas/Panel_PrivacyPolicy")).shown, 10, "the privacy question");
      const shot = await page.screenshot({path: path.join(outDir, "web-menu.png")});
      const c = await pictures(page, shot);
      check(c.blue > 0.2 && c.white > 0.05 && c.green > 0.005,
        "the menu is drawn in its colours (sea " + c.blue.toFixed(2) + ", white " + c.white.toFixed(2) +
        ", green " + c.green.toFixed(3) + ")");
      const accept = await centre(page, "Canvas/Panel_PrivacyPolicy/Body/Accept");
      await page.touchscreen.tap(accept.x, accept.y);
      const closed = await until(page, async () => !(await where(page, "Canvas/Panel_PrivacyPolicy")).shown,
        10, "the privacy question to close").then(() => true, () => false);
      check(closed, "a tap on Accept closes the privacy question");
      await context.close();
    }

    // 2. The bot plays course 1 in the page, printing what --autoplay prints.
    {
      const context = await browser.createBrowserContext();
      const page = await pageIn(context);
      await open(page, "?autoplay=1&level=1&seed=7&screenshot=/tmp/finish.png&" + quiet,
        /^tiderun: exit \d+/, 180);
      check(lines.some((l) => /^autoplay: course 1 finished/.test(l)), "the bot finishes course 1");
      check(lines.includes("tiderun: exit 0"), "the bot's run exits with status 0");
      const finish = Buffer.from(await page.evaluate(() => Array.from(FS.readFile("/tmp/finish.png"))));
      fs.writeFileSync(path.join(outDir, "web-finish.png"), finish);
      if (desktopFinish) {
        // The renderer's own tolerance: the mean difference and the share of pixels off by more
        // than 32 levels in some channel.
        const d = await pictures(page, finish, fs.readFileSync(desktopFinish));
        check(d.sameSize && d.mean < 1.5 && d.shareOff < 0.005,
          "the page draws the finish as the desktop does (mean difference " + d.mean.toFixed(2) +
          ", share off " + d.shareOff.toFixed(4) + ")");
      }
      for (const l of lines.filter((l) => /^autoplay: /.test(l))) console.log("  " + l);
      await context.close();
    }

    // 3. A first session earns course 1's coins; a reload right after keeps them. The balance is
    // read by a script, and a wrong figure fails, so the check can fail.
    const context = await browser.createBrowserContext();
    const page = await pageIn(context);
    await files(page, {"/tmp/first_course.txt": fs.readFileSync(path.join(__dirname, "first_course.txt"), "utf8")});
    await open(page, "?script=/tmp/first_course.txt&" + quiet, /^tiderun: exit \d+/, 120);
    check(lines.includes("tiderun: exit 0"), "a first session in the page earns course 1's coins");
    await saved(page);
    for (const [coins, status] of [[25, 0], [26, 1]]) {
      await files(page, {"/tmp/balance.txt": "expect key MyBalance " + coins + "\n"});
      await open(page, "?script=/tmp/balance.txt&" + quiet, /^tiderun: exit \d+/, 30);
      check(lines.includes("tiderun: exit " + status),
        "after a reload the balance " + (status === 0 ? "reads " : "does not read ") + coins);
    }

    // 4. Touches on the joystick roll the ball, with a second finger on the jump button.
    await files(page, {});
    await open(page, "?scene=1&" + quiet, /first frame drawn/, 30);
    await until(page, async () => (await where(page, "Canvas/Panel_GamePlay/Counter_Image")).shown, 20, "the countdown");
    await until(page, async () => !(await where(page, "Canvas/Panel_GamePlay/Counter_Image")).shown, 20, "the countdown's end");
    const before = (await where(page, "Ball")).position;
    const stick = await centre(page, "Canvas/Panel_Controls/Joystick");
    const jump = await centre(page, "Canvas/Panel_Controls/Jump");
    const cdp = await page.target().createCDPSession();
    const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", {type, touchPoints: points});
    await touch("touchStart", [{x: stick.x, y: stick.y, id: 1}]);
    for (let i = 1; i <= 10; i++) {
      await touch("touchMove", [{x: stick.x, y: stick.y - 6 * i, id: 1}]);
      await frames(page, 2);
    }
    await touch("touchStart", [{x: stick.x, y: stick.y - 60, id: 1}, {x: jump.x, y: jump.y, id: 2}]);
    const moved = await rollsFrom(page, before, 0.5, 20);
    await touch("touchEnd", [{x: stick.x, y: stick.y - 60, id: 1}]);
    await touch("touchEnd", []);
    console.log("  ball " + JSON.stringify(before) + " -> " + JSON.stringify((await where(page, "Ball")).position));
    check(moved > 0.5, "touches on the joystick roll the ball (" + moved.toFixed(2) + " m)");
    // And the keyboard, as on a desktop browser, from a fresh start of the course so that a ball
    // still rolling from the touches cannot pass for one the keys moved.
    await open(page, "?scene=1&" + quiet, /first frame drawn/, 30);
    await until(page, async () => (await where(page, "Canvas/Panel_GamePlay/Counter_Image")).shown, 20, "the countdown");
    await until(page, async () => !(await where(page, "Canvas/Panel_GamePlay/Counter_Image")).shown, 20, "the countdown's end");
    const rest = (await where(page, "Ball")).position;
    await page.keyboard.down("ArrowUp");
    const rolled = await rollsFrom(page, rest, 0.5, 20);
    await page.keyboard.up("ArrowUp");
    console.log("  ball " + JSON.stringify(rest) + " -> " + JSON.stringify((await where(page, "Ball")).position));
    check(rolled > 0.5, "the arrow keys roll the ball (" + rolled.toFixed(2) + " m)");
    await page.screenshot({path: path.join(outDir, "web-course.png")});
    // The drawn course frame, wall time between animation frames over two seconds' worth.
    const frameMs = await page.evaluate(() => new Promise((done) => {
      let n = 0;
      let t0 = 0;
      const tick = (t) => {
        if (n === 0) t0 = t;
        if (++n === 121) done((t - t0) / 120); else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    }));
    const desktopMs = parseFloat(process.env.TIDERUN_DESKTOP_FRAME_MS || "");
    console.log("web: a course frame every " + frameMs.toFixed(1) + " ms at " +
      (await page.evaluate(() => canvas.width + "x" + canvas.height)) + " (animation frames)" +
      (desktopMs > 0 ? "; the desktop build " + desktopMs.toFixed(1) + " ms a frame over the bot's run" +
        " at 800x600, ratio " + (frameMs / desktopMs).toFixed(2) : ""));

    check(consoleErrors.length === 0, "no error in the console" +
      (consoleErrors.length ? ": " + consoleErrors.slice(0, 5).join(" | ") : ""));
  } finally {
    await browser.close();
  }
  if (failures.length) {
    console.log("web test: " + failures.length + " failed");
    process.exit(1);
  }
  console.log("web test: all passed");
})().catch((e) => {
  console.log("FAIL " + e.message);
  process.exit(1);
});
