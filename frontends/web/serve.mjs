// Serves a built site on this machine only (127.0.0.1), for trying the page in a browser: a
// page opened as a file cannot load its program or its pack.
// Usage: node serve.mjs SITE_DIR [PORT]     PORT 0 or none: 8000, or a free one when it is taken
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const site = path.resolve(process.argv[2] || ".");
const wanted = process.argv[3] === undefined ? 8000 : Number(process.argv[3]);
if (!fs.existsSync(path.join(site, "index.html")) || !Number.isInteger(wanted) || wanted < 0 || wanted > 65535) {
  console.error("usage: node serve.mjs SITE_DIR [PORT]  (SITE_DIR holds index.html; PORT 0-65535)");
  process.exit(2);
}
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".mjs": "text/javascript",
                ".css": "text/css", ".wasm": "application/wasm", ".json": "application/json" };

const server = http.createServer((req, res) => {
  let name;
  try {
    name = decodeURIComponent(new URL(req.url, "http://x").pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  // Only files under the site, whatever the address says (no "..", no links out of it).
  const file = path.join(site, name.endsWith("/") ? name + "index.html" : name);
  let real;
  try {
    real = fs.realpathSync(file);
  } catch {
    real = "";
  }
  if (!real.startsWith(fs.realpathSync(site) + path.sep) || !fs.statSync(real).isFile()) {
    res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
    return;
  }
  res.writeHead(200, { "Content-Type": types[path.extname(real)] || "application/octet-stream",
                       "Cache-Control": "no-cache" });
  fs.createReadStream(real).pipe(res);
});

function listen(port) {
  server.once("error", (e) => {
    // The usual port is taken: any free one will do, unless this one was asked for.
    if (e.code === "EADDRINUSE" && process.argv[3] === undefined) listen(0);
    else {
      console.error(`serve.mjs: cannot serve on 127.0.0.1:${port}: ${e.message}`);
      process.exit(1);
    }
  });
  server.listen(port, "127.0.0.1", () => {
    console.log(`Serving ${site} at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  });
}
listen(wanted);
