// The site in a browser: serves build-web/site on 127.0.0.1, opens it in headless Chromium (the
// installed one, driven through its DevTools protocol over a pipe) and checks what a visitor
// sees against the native programs:
//   - the canvas of a run with ?keys=...&stop=... equals, pixel for pixel, the native headless
//     screenshot of the same key script at the same virtual time;
//   - keys typed on the page's keyboard reach the program, and the .APP file a form writes is
//     offered in the downloads bar with the bytes the program wrote;
//   - after a click the module of the generator's exit screen is played through Web Audio;
//   - with the server gone, the page still runs from what its worker stored;
//   - a DOS program given with --guest, served as one more file of the pack, runs from the VGA
//     list on the page's processor as it does natively.
// Usage: node site_test.mjs SITE_DIR NATIVE_BIN_DIR PACK_DIR [--measure] [--guest=PROGRAM.EXE]
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const [siteDir, binDir, packDir] = process.argv.slice(2).filter((a) => !a.startsWith("--")).map((a) => path.resolve(a));
const measure = process.argv.includes("--measure");
const guests = process.argv.filter((a) => a.startsWith("--guest=")).map((a) => path.resolve(a.slice(8)));
if (!siteDir || !binDir || !packDir) {
  console.error("usage: node site_test.mjs SITE_DIR NATIVE_BIN_DIR PACK_DIR [--measure]");
  process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "artpack-site-test-"));

// ---- a static web server for the site ----
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
                ".wasm": "application/wasm", ".json": "application/json" };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
  const guest = guests.find((g) => name === "/pack/" + path.basename(g));
  if (name === "/pack/index.json" && guests.length) {
    const names = JSON.parse(fs.readFileSync(path.join(siteDir, "pack", "index.json"), "utf8"));
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(JSON.stringify([...names, ...guests.map((g) => path.basename(g))]));
    return;
  }
  if (guest) {
    res.writeHead(200, { "Content-Type": "application/octet-stream" });
    res.end(fs.readFileSync(guest));
    return;
  }
  const file = path.join(siteDir, name.endsWith("/") ? name + "index.html" : name);
  if (!file.startsWith(siteDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
  res.end(fs.readFileSync(file));
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const site = `http://127.0.0.1:${server.address().port}/`;

// ---- the browser, over --remote-debugging-pipe: JSON messages ended by NUL on fds 3 and 4 ----
const browser = spawn("chromium", [
  "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--mute-audio",
  "--remote-debugging-pipe", `--user-data-dir=${path.join(work, "profile")}`, "--window-size=1024,900",
  "about:blank"], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
let browserLog = "";
browser.stderr.on("data", (d) => { browserLog = (browserLog + d).slice(-4000); });
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];
let nextId = 1;
const waiting = new Map();
const listeners = [];
let pending = "";
fromBrowser.on("data", (chunk) => {
  pending += chunk.toString("utf8");
  let end;
  while ((end = pending.indexOf("\0")) >= 0) {
    const message = JSON.parse(pending.slice(0, end));
    pending = pending.slice(end + 1);
    if (message.id && waiting.has(message.id)) {
      const { ok, fail } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) fail(new Error(JSON.stringify(message.error)));
      else ok(message.result);
    } else if (message.method) {
      for (const l of listeners) l(message);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
  return new Promise((ok, fail) => waiting.set(id, { ok, fail }));
}
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures++;
}

// One tab; its console messages and exceptions are kept to explain a failure.
const { targetId } = await send("Target.createTarget", { url: "about:blank" });
const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
const page = (method, params) => send(method, params, sessionId);
let pageLog = [];
listeners.push((m) => {
  if (m.sessionId !== sessionId) return;
  if (m.method === "Runtime.consoleAPICalled")
    pageLog.push(m.params.args.map((a) => a.value ?? a.description).join(" "));
  if (m.method === "Runtime.exceptionThrown") pageLog.push("exception: " + m.params.exceptionDetails.text +
      " " + (m.params.exceptionDetails.exception?.description ?? ""));
});
await page("Runtime.enable");
await page("Page.enable");

async function evaluate(expression) {
  const r = await page("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
  return r.result.value;
}

async function navigate(query) {
  pageLog = [];
  const nav = await page("Page.navigate", { url: site + "index.html" + query });
  if (nav.errorText) throw new Error(`${site}index.html${query}: ${nav.errorText}`);
  return waitFor(`window.artpack && window.artpack.state !== "loading"`, 30000, "the page to load");
}

async function waitFor(expression, ms, what) {
  const until = Date.now() + ms;
  for (;;) {
    let value = null;
    try {
      value = await evaluate(expression);
    } catch (e) { /* the page is still loading */ }
    if (value) return value;
    if (Date.now() > until) throw new Error(`waited ${ms} ms for ${what}\n  page: ${pageLog.join("\n  page: ")}`);
    await sleep(50);
  }
}

// Waits until the machine has run `ms` more of its own time since now: what a program has done
// by then is the same however fast or slowly the host lets the page run.
async function runFor(ms, what) {
  const from = await evaluate("window.artpack.virtualMs");
  return waitFor(`window.artpack.virtualMs >= ${from + ms}`, 30000, what);
}

// The frame on the canvas as RGB at the picture's own size: the canvas is the picture scaled by
// whole factors, so the centre of each block is the picture's pixel.
const grabCanvas = `(() => {
  const c = document.getElementById("display");
  const [w, h] = c.dataset.picture.split("x").map(Number);
  const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  const sx = c.width / w, sy = c.height / h;
  const rgb = new Uint8Array(w * h * 3);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const i = (Math.floor((y + 0.5) * sy) * c.width + Math.floor((x + 0.5) * sx)) * 4;
      rgb.set(data.subarray(i, i + 3), (y * w + x) * 3);
    }
  let s = "";
  for (let i = 0; i < rgb.length; i += 8192) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
  return { width: w, height: h, rgb: btoa(s), scale: [sx, sy] };
})()`;

// A PNG without interlace as the native screenshot writes it (8-bit RGB or RGBA, or a palette
// of 1 to 8 bits a pixel), to RGB.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let width = 0, height = 0, type = 0, depth = 8, palette = null;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const name = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (name === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      const known = (type === 3 && [1, 2, 4, 8].includes(depth)) || ((type === 2 || type === 6) && depth === 8);
      if (!known || body[12] !== 0) throw new Error(`${file}: a kind of PNG this test does not read`);
    }
    if (name === "PLTE") palette = body;
    if (name === "IDAT") idat.push(body);
    at += 12 + length;
  }
  const channels = type === 6 ? 4 : type === 2 ? 3 : 1;
  const bpp = Math.max(1, (channels * depth) >> 3);  // bytes a filter looks back
  const stride = Math.ceil((width * channels * depth) / 8);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const out = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? line[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      if (type === 3) {
        const bit = x * depth;
        const index = (line[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        palette.copy(out, (y * width + x) * 3, index * 3, index * 3 + 3);
      } else {
        line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
      }
    }
    previous = line;
  }
  return { width, height, rgb: out };
}

// The pack as the page has it: the site's files and the guests served with them.
function copyPack(dir) {
  fs.cpSync(packDir, dir, { recursive: true });
  for (const g of guests) fs.copyFileSync(g, path.join(dir, path.basename(g)));
}

function nativeScreenshot(program, keys, stop, dir, extra = []) {
  const file = path.join(work, `${program}-${Math.random().toString(36).slice(2)}.png`);
  // The pack folder is the DOS current directory, as on the page; a copy keeps the pack clean.
  if (!dir) {
    dir = path.join(work, "pack-" + path.basename(file, ".png"));
    copyPack(dir);
  }
  execFileSync(path.join(binDir, program), ["--video=none", `--dir=${dir}`, `--keys=${keys}`, `--stop=${stop}`,
    `--screenshot=${file}`, ...extra], { stdio: ["ignore", "ignore", "inherit"] });
  return readPng(file);
}

// A list in the order each side lists its folder: DOS gives names in the order of the folder,
// which a host folder and the page's file system need not share. `open` is the key script that
// opens the list, `pattern` the names it shows.
function nativeList(open, pattern) {
  const dir = fs.mkdtempSync(path.join(work, "list-"));
  copyPack(dir);
  const dump = path.join(dir, "dump.json");
  execFileSync(path.join(binDir, "packmenu"), ["--video=none", `--dir=${dir}`, `--keys=${open}`, "--stop=4s",
    `--dump=${dump}`], { stdio: ["ignore", "ignore", "inherit"] });
  return { dir, names: listedNames(JSON.parse(fs.readFileSync(dump, "utf8")).screen_text, pattern) };
}
const listedNames = (rows, pattern) => rows.map((r) => r.trim()).filter((r) => pattern.test(r));
const downs = (n) => Array(n).fill("down").join(" ");
const screenRows = "[...Array(25).keys()].map((r) => window.artpack.screenRow(r))";

// The frame of a file chosen from a list: the same file on both sides, by as many downs as each
// needs to reach it.
async function throughList(what, open, pattern, chosen, stop) {
  await navigate("?run=packmenu&keys=" + encodeURIComponent(open) + "&stop=60s");
  await waitFor(`window.artpack.virtualMs > 3500`, 30000, what);
  const pageNames = listedNames(await evaluate(screenRows), pattern);
  const native = nativeList(open, pattern);
  check(pageNames.includes(chosen) && [...pageNames].sort().join() === [...native.names].sort().join(),
        `${what}: the list shows the pack's files (page ${pageNames.join(" ")}, native ${native.names.join(" ")})`);
  const keys = (n) => `${open} wait:2s ${downs(n)} wait:1s enter`;
  return { what, program: "packmenu", keys: keys(pageNames.indexOf(chosen)),
           nativeKeys: keys(native.names.indexOf(chosen)), dir: native.dir, stop };
}

// Runs `f` on the page to its stop time and compares the canvas with the native screenshot.
async function compareFrame(f) {
  const query = `?run=${f.program}&keys=${encodeURIComponent(f.keys)}&stop=${f.stop}${f.baud ? "&baud=" + f.baud : ""}`;
  await navigate(query);
  const state = await waitFor(`window.artpack.state === "ended" || window.artpack.state === "error" ? window.artpack : null`,
                              60000, `${f.what} to reach ${f.stop}`);
  if (state.state === "error") {
    check(false, `${f.what}: the page says ${state.error}`);
    return;
  }
  const shown = await evaluate(grabCanvas);
  const expected = nativeScreenshot(f.program, f.nativeKeys ?? f.keys, f.stop, f.dir, f.baud ? [`--baud=${f.baud}`] : []);
  const got = Buffer.from(shown.rgb, "base64");
  const sized = shown.width === expected.width && shown.height === expected.height;
  let differ = 0, first = -1;
  if (sized) {
    for (let i = 0; i < got.length; i += 3)
      if (got[i] !== expected.rgb[i] || got[i + 1] !== expected.rgb[i + 1] || got[i + 2] !== expected.rgb[i + 2]) {
        if (first < 0) first = i / 3;
        differ++;
      }
  }
  const detail = !sized ? `page ${shown.width}x${shown.height}, native ${expected.width}x${expected.height}`
      : differ ? `${differ} pixels differ, the first at (${first % shown.width}, ${Math.floor(first / shown.width)})`
               : `${shown.width}x${shown.height} at ${state.virtualMs} ms, scaled ${shown.scale.join("x")}`;
  check(sized && differ === 0, `${f.what} (${query}): ${detail}`);
  if (!sized || differ) keepPictures(f, shown, got, expected);
}

// A key pressed and released on the page's keyboard, as a person's would be: the physical key
// (`code`), what it means (`key`), and the text it types. modifiers: 1 Alt, 2 Ctrl, 8 Shift.
async function press(code, key, keyCode, text = "", modifiers = 0) {
  await page("Input.dispatchKeyEvent", { type: "keyDown", code, key, text, unmodifiedText: text,
                                        windowsVirtualKeyCode: keyCode, modifiers });
  await page("Input.dispatchKeyEvent", { type: "keyUp", code, key, windowsVirtualKeyCode: keyCode, modifiers });
  await sleep(30);
}

// Letters, digits, spaces and Enter ("\r") typed key by key.
async function type(text) {
  for (const ch of text) {
    if (ch === " ") await press("Space", " ", 32, " ");
    else if (ch === "\r") await press("Enter", "Enter", 13, "\r");
    else if (/[0-9]/.test(ch)) await press("Digit" + ch, ch, ch.charCodeAt(0), ch);
    else await press("Key" + ch.toUpperCase(), ch, ch.toUpperCase().charCodeAt(0), ch,
                     ch === ch.toUpperCase() && ch !== ch.toLowerCase() ? 8 : 0);
  }
}

// A failed comparison leaves both pictures (PPM) in a folder of their own, to look at.
let kept = null;
function keepPictures(f, shown, got, expected) {
  kept ??= fs.mkdtempSync(path.join(os.tmpdir(), "artpack-site-failed-"));
  const name = `${f.program}-${f.stop}`;
  const ppm = (w, h, rgb) => Buffer.concat([Buffer.from(`P6 ${w} ${h} 255\n`), rgb]);
  fs.writeFileSync(path.join(kept, `${name}-page.ppm`), ppm(shown.width, shown.height, got));
  fs.writeFileSync(path.join(kept, `${name}-native.ppm`), ppm(expected.width, expected.height, expected.rgb));
  console.log(`     the pictures are in ${kept}`);
}

// ---- the same frame as the native program ----
const frames = [
  { what: "the pack menu's title", program: "packmenu", keys: "", stop: "3s" },
  { what: "the pack menu's transition into the ANSI list", program: "packmenu", keys: "wait:2s space", stop: "2300ms" },
  { what: "the intro after two seconds", program: "loader", keys: "", stop: "2s" },
  { what: "the application generator's menu", program: "appgen", keys: "", stop: "3s" },
];
try {
  frames.push(await throughList("an ANSI screen shown through the list", "wait:2s space", /^[A-Z0-9_~]+\.ANS$/,
                                "NEWS.ANS", "8s"));
  // At 2400 bit/s the screen is still coming in a second after it was chosen.
  frames.push({ ...(await throughList("an ANSI screen arriving at 2400 bit/s", "wait:2s space", /^[A-Z0-9_~]+\.ANS$/,
                                      "HISTORY.ANS", "6s")), baud: 2400 });
  frames.push(await throughList("the intro started from the VGA list", "wait:2s down space", /^[A-Z0-9_~]+\.EXE$/,
                                "LOADER.EXE", "9s"));
  // A DOS program that is not one of the pack's own: the page's interpreter runs it.
  for (const g of guests)
    frames.push(await throughList(`${path.basename(g)} from the VGA list on the page's processor`, "wait:2s down space",
                                  /^[A-Z0-9_~]+\.EXE$/, path.basename(g), "7s"));

  for (const f of frames) await compareFrame(f);

  // ---- keys typed on the page, and a written file offered for download ----
  await navigate("?run=appgen");
  await runFor(1500, "the generator's menu");
  await type(" ");
  await runFor(1000, "the first form");
  const answers = ["Ann Example", "Quill", "555", "Free", "Ice", "Acid", "Bad", "4", "one", "two", "", "webform"];
  for (const a of answers) {
    // Each answer is taken before the next is typed, so the keyboard buffer never overflows.
    await type(a + "\r");
    await runFor(200, `the answer "${a}" to be taken`);
  }
  const offered = await waitFor(`(() => {
      const a = [...document.querySelectorAll("#download-links a")].find((l) => l.download === "WEBFORM.APP");
      return a && !document.getElementById("downloads").hidden ? { href: a.href, text: a.textContent } : null;
    })()`, 20000, "WEBFORM.APP in the downloads bar").catch((e) => { check(false, e.message); return null; });
  if (offered) {
    const bytes = await evaluate(`fetch(${JSON.stringify(offered.href)}).then((r) => r.text())`);
    check(bytes.includes("Name                 : Ann Example\r\n") && bytes.includes("Handle               : Quill\r\n"),
          `the downloads bar offers WEBFORM.APP (${offered.text}) with the form's answers`);
  }
  const screen = screenRows;
  const told = await waitFor(`${screen}.find((r) => r.includes("Upload the file"))`, 10000, "the upload note")
      .catch(() => null);
  const rows = told ? [] : await evaluate(screen);
  check(told && told.includes("WEBFORM.APP"), `the generator tells where the form went: ${
    told ? `"${told.trim()}"` : `the page shows ${JSON.stringify(rows)}, ${JSON.stringify(await evaluate("window.artpack"))}`}`);

  // ---- cursor keys and full screen from the page's keyboard ----
  await navigate("?run=packmenu");
  await waitFor(`window.artpack.virtualMs > 2000`, 10000, "the pack menu's title");
  await press("ArrowDown", "ArrowDown", 40);
  await press("Space", " ", 32, " ");
  const vgaList = await waitFor(`${screenRows}.filter((r) => r.trim().endsWith(".EXE")).length`, 10000, "the VGA list")
      .catch(() => 0);
  check(vgaList === 3 + guests.length, `Down and Space typed on the page open the VGA list (${vgaList} programs listed)${
    vgaList === 3 + guests.length ? "" : "; the screen shows\n" + (await evaluate(screenRows)).join("\n")}`);
  await press("Enter", "Enter", 13, "\r", 1 /* Alt */);
  const full = await waitFor(`document.fullscreenElement && document.fullscreenElement.id`, 5000, "full screen")
      .catch(() => null);
  check(full === "screen", `Alt+Enter puts the screen in full screen (${full})`);

  // ---- the host key ends a run that has no end of its own; a page opened as a file says why not ----
  await navigate("?run=packmenu");
  await waitFor(`window.artpack.virtualMs > 1000`, 10000, "the pack menu's title");
  await press("F9", "F9", 120, "", 2 /* Ctrl */);
  const cut = await waitFor(`window.artpack.state === "ended" ? window.artpack.ended : null`, 10000, "the run to end")
      .catch(() => null);
  check(cut === "power_off", `Ctrl+F9 on the page ends the run (${cut})`);
  pageLog = [];
  await page("Page.navigate", { url: "file://" + path.join(siteDir, "index.html") });
  const notice = await waitFor(`window.artpack && window.artpack.state === "error" &&
                              document.getElementById("notice").textContent`, 10000, "the page's notice")
      .catch(() => "");
  check(notice.includes("opened from a web server") && notice.includes("web.sh --serve"),
        `opened as a file, the page says what to do: "${notice}"`);

  // ---- sound: a click lets the page play; the generator's exit screen plays the pack's module ----
  await navigate("?run=appgen&keys=" + encodeURIComponent("wait:1s 'h' space"));
  for (const type of ["mousePressed", "mouseReleased"])
    await page("Input.dispatchMouseEvent", { type, x: 300, y: 300, button: "left", clickCount: 1 });
  const heard = await waitFor(`window.artpack.soundPeak > 0.01 ? window.artpack : null`, 15000, "the module")
      .catch(() => null);
  const sound = heard ?? await evaluate("window.artpack");
  check(heard !== null, `the exit screen's module reaches Web Audio (${sound.soundFrames} frames queued, peak ${
    sound.soundPeak.toFixed(3)})`);

  if (measure) {
    // What a visitor's machine spends: the intro from navigation to running, then 10 s of it.
    const t0 = Date.now();
    await navigate("?run=loader");
    const loadMs = Date.now() - t0;
    await page("Performance.enable");
    const metric = async (name) => (await page("Performance.getMetrics")).metrics.find((m) => m.name === name).value;
    const busy0 = await metric("TaskDuration"), wall0 = Date.now();
    await sleep(10000);
    const busy1 = await metric("TaskDuration"), wall1 = Date.now();
    const status = await evaluate("window.artpack");
    console.log(`measure: load ${loadMs} ms (page reports ${Math.round(status.loadMs)} ms), intro ${
      (100 * (busy1 - busy0) * 1000 / (wall1 - wall0)).toFixed(1)} % of one core on the page's main thread, ${
      status.frames} frames`);
  }
  // ---- offline: with the server gone, the page comes from what the site's worker stored ----
  const stored = await waitFor(`navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller)`,
                               10000, "the site's worker").catch(() => false);
  check(stored, "the site's worker controls the page once it is loaded");
  if (stored) {
    server.closeAllConnections();
    await new Promise((ok) => server.close(ok));
    await compareFrame({ ...frames[0], what: `offline, ${frames[0].what}` });
  }

} catch (e) {
  check(false, e.message);
} finally {
  const exited = new Promise((ok) => browser.once("exit", ok));
  browser.kill();
  await exited;
  server.closeAllConnections();
  server.close();
  // The browser's helper processes can still be writing into its profile when the browser has
  // exited: the removal is tried again a little later, and what is left then is said, not
  // counted against checks that have all been made.
  try {
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  } catch (e) {
    console.error(`could not remove ${work}: ${e.message}`);
  }
}
if (failures) console.log(`site test: ${failures} failed`);
else console.log("site test: all passed");
process.exit(failures ? 1 : 0);
