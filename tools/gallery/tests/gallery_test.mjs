// The gallery in a browser: writes the gallery of a small folder of ANSI files, opens its page
// from the disk in headless Chromium (driven through its DevTools protocol over a pipe) and
// checks what a visitor sees: a row for each file with its SAUCE fields, names shown as text,
// thumbnails and whole pictures of the right sizes, and sorting by author, group and date.
// Usage: node gallery_test.mjs GALLERY_BIN COMMAND_BIN
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [galleryBin, commandBin] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "artpack-gallery-test-"));
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures++;
}

// A SAUCE record as an editor writes it, in code page 437, fields padded with blanks.
function sauce({ title = "", author = "", group = "", date = "", size = 0, ice = false, font = "" }) {
  const r = Buffer.alloc(128, 0);
  const field = (text, at, length) => r.write(text.padEnd(length, " "), at, length, "latin1");
  r.write("SAUCE00", 0, "latin1");
  field(title, 7, 35);
  field(author, 42, 20);
  field(group, 62, 20);
  r.write(date.padEnd(8, " "), 82, "latin1");
  r.writeUInt32LE(size, 90);
  r[94] = 1;  // character art
  r[95] = 1;  // ANSi
  r.writeUInt16LE(80, 96);
  r[105] = ice ? 1 : 0;
  r.write(font, 106, "latin1");
  return r;
}
const art = fs.mkdtempSync(path.join(work, "art-"));
const tall = Array.from({ length: 40 }, (_, i) => `\x1b[1;3${i % 7 + 1}mline ${i}\r\n`).join("");
const files = {
  "A.ANS": [Buffer.from("\x1b[2J\x1b[44;37m Alpha \x1b[0m\r\n"), sauce({ title: "Alpha", author: "zed", group: "Crew B",
            date: "19960101", size: 27, ice: true, font: "IBM VGA" })],
  "B.ANS": [Buffer.from(tall), sauce({ title: "Bravo", author: "amy", group: "Crew A", date: "19941231" })],
  "<b>&'x.ANS": [Buffer.from("no record here\r\n")],
  "NOTES.TXT": [Buffer.from("not art\r\n")],
};
for (const [name, parts] of Object.entries(files))
  fs.writeFileSync(path.join(art, name), Buffer.concat(parts.length > 1 ? [parts[0], Buffer.from([0x1a]), parts[1]] : parts));
const out = path.join(work, "gallery");
execFileSync(galleryBin, [commandBin, art, out], { stdio: ["ignore", "ignore", "inherit"] });

// The size a PNG says it is.
function pngSize(file) {
  const b = fs.readFileSync(file);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}
const pictures = fs.readdirSync(path.join(out, "pictures")).sort();
check(pictures.join() === "0001-thumb.png,0001.png,0002-thumb.png,0002.png,0003-thumb.png,0003.png",
      `a picture and a thumbnail for each ANSI file and none for the text file (${pictures.join(" ")})`);
// B's 40 lines and the row the cursor is left on, from the top of a cleared screen: 41 rows of 16
// lines, 16 of them scrolled off the top; nothing of the prompt the file was typed at.
check(pngSize(path.join(out, "pictures/0003.png")).join("x") === "720x656",
      `the tall file's picture holds the whole file (${pngSize(path.join(out, "pictures/0003.png")).join("x")})`);
check(pngSize(path.join(out, "pictures/0003-thumb.png")).join("x") === "180x100", "a thumbnail is 180x100");

// ---- the browser, over --remote-debugging-pipe: JSON messages ended by NUL on fds 3 and 4 ----
const browser = spawn("chromium", ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
  "--remote-debugging-pipe", `--user-data-dir=${path.join(work, "profile")}`, "about:blank"],
  { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });
let nextId = 1, pending = "";
const waiting = new Map();
browser.stdio[4].on("data", (chunk) => {
  pending += chunk.toString("utf8");
  for (let end; (end = pending.indexOf("\0")) >= 0;) {
    const m = JSON.parse(pending.slice(0, end));
    pending = pending.slice(end + 1);
    if (m.id && waiting.has(m.id)) {
      waiting.get(m.id)(m);
      waiting.delete(m.id);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
  return new Promise((ok, fail) => waiting.set(id, (m) => (m.error ? fail(new Error(JSON.stringify(m.error))) : ok(m.result))));
}
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

try {
  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);
  const evaluate = async (expression) => {
    const r = await page("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.text);
    return r.result.value;
  };
  await page("Page.navigate", { url: "file://" + path.join(out, "index.html") });
  for (let i = 0; i < 100 && !(await evaluate(`document.readyState === "complete"`).catch(() => false)); ++i) await sleep(50);

  const rows = () => evaluate(`[...document.querySelectorAll("#gallery tbody tr")].map((r) =>
      [...r.cells].slice(1).map((c) => c.textContent).join("|"))`);
  const names = async () => (await rows()).map((r) => r.split("|")[0]);
  const shown = await rows();
  check(shown.length === 3, `one row for each ANSI file (${shown.length})`);
  check(shown.includes("A.ANS|Alpha|zed|Crew B|1996-01-01|27 bytes|IBM VGA|yes"),
        `a file's SAUCE record: title, author, group, date, size, font, iCE colours (${shown[1]})`);
  check(shown.includes("<b>&'x.ANS|-|-|-|-|16 bytes|-|-"), `a file without a record, its name shown as text (${shown[0]})`);
  check(await evaluate(`document.querySelectorAll("#gallery td b").length === 0`), "no markup came from a file's name");
  const images = await evaluate(`[...document.images].map((i) => i.complete && i.naturalWidth + "x" + i.naturalHeight)`);
  check(images.length === 3 && images.every((s) => s === "180x100"), `the thumbnails load from the disk (${images.join(" ")})`);
  const links = await evaluate(`[...document.querySelectorAll("td.thumb a")].map((a) => a.getAttribute("href"))`);
  check(links.join() === "pictures/0001.png,pictures/0002.png,pictures/0003.png", `each thumbnail opens its whole picture`);

  const sortBy = (key) => evaluate(`document.querySelector('th[data-key="${key}"] button').click()`);
  const cases = [
    ["author", ["B.ANS", "A.ANS", "<b>&'x.ANS"], "by author: amy, zed, then the file without one"],
    ["author", ["A.ANS", "B.ANS", "<b>&'x.ANS"], "by author again: the other way, the file without one still last"],
    ["group", ["B.ANS", "A.ANS", "<b>&'x.ANS"], "by group: Crew A, Crew B"],
    ["date", ["B.ANS", "A.ANS", "<b>&'x.ANS"], "by date: 1994 before 1996"],
    ["name", ["<b>&'x.ANS", "A.ANS", "B.ANS"], "by name"],
  ];
  for (const [key, want, what] of cases) {
    await sortBy(key);
    const got = await names();
    check(got.join() === want.join(), `${what} (${got.join(" ")})`);
  }
} catch (e) {
  check(false, e.message);
} finally {
  const exited = new Promise((ok) => browser.once("exit", ok));
  browser.kill();
  await exited;
  // The browser's helper processes can still be writing into its profile when the browser has
  // exited: the removal is tried again a little later, and what is left then is said, not
  // counted against checks that have all been made.
  try {
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  } catch (e) {
    console.error(`could not remove ${work}: ${e.message}`);
  }
}
console.log(failures ? `gallery test: ${failures} failed` : "gallery test: all passed");
process.exit(failures ? 1 : 0);
