// The page around the machine: the pack's files in its file system, the screen on the canvas,
// keys in, sound out, full screen, and the files a program writes offered as downloads.
// The address takes the run options of the native programs: ?run=loader|packmenu|appgen,
// keys=SCRIPT, stop=DURATION and baud=N in their syntax.
"use strict";
(function () {
  var params = new URLSearchParams(location.search);
  var program = params.get("run") || "packmenu";
  var keys = params.get("keys") || "";
  var stop = params.get("stop") || "";
  var baud = params.get("baud") || "";

  var screenBox = document.getElementById("screen");
  var canvas = document.getElementById("display");
  var context = canvas.getContext("2d", { alpha: false });
  var notice = document.getElementById("notice");
  var picture = document.createElement("canvas");  // the frame at the monitor's own size
  var pictureContext = picture.getContext("2d");
  var packNames = [];
  var keyQueue = [];
  var audio = null, audioNext = 0;
  var running = false;
  var offered = {};
  var textMemory = 0, codePage = null;

  // What a test or a curious visitor can read of the run.
  var status = window.artpack = { state: "loading", ended: null, exitStatus: null, virtualMs: 0, frames: 0,
                                  error: null, loadMs: 0, soundFrames: 0, soundPeak: 0,
                                  screenRow: screenRow };

  // One row (0-24) of the text screen as Unicode, read from the running machine's text memory;
  // empty when no program runs.
  function screenRow(row) {
    if (!textMemory || !codePage || row < 0 || row > 24) return "";
    var cells = Module.HEAPU8, text = "";
    for (var col = 0; col < 80; ++col) text += String.fromCodePoint(codePage[cells[textMemory + (row * 80 + col) * 2]]);
    return text;
  }

  document.querySelectorAll("nav a[data-run]").forEach(function (a) {
    if (a.dataset.run === program) a.setAttribute("aria-current", "page");
  });

  function say(text) { notice.textContent = text; }

  // Room for the screen in device pixels: the page's width, and the height left by the bars.
  function room() {
    var ratio = window.devicePixelRatio || 1;
    if (document.fullscreenElement) return [Math.round(screen.width * ratio), Math.round(screen.height * ratio)];
    var below = document.getElementById("bar").offsetHeight + 40 +
                (document.getElementById("downloads").hidden ? 0 : 40);
    var width = screenBox.clientWidth;
    var height = Math.max(150, window.innerHeight - below);
    return [Math.round(width * ratio), Math.round(height * ratio)];
  }

  // The largest 4:3 box in the room, in CSS pixels.
  function fitBox(widthPx, heightPx) {
    var ratio = window.devicePixelRatio || 1;
    var w = Math.min(widthPx, Math.round(heightPx * 4 / 3));
    var h = Math.min(heightPx, Math.round(w * 3 / 4));
    return [w / ratio, h / ratio];
  }

  function placeCanvas(destW, destH) {
    var ratio = window.devicePixelRatio || 1;
    canvas.style.width = destW / ratio + "px";
    canvas.style.height = destH / ratio + "px";
    screenBox.style.height = document.fullscreenElement ? "" : destH / ratio + "px";
  }

  // A frame: the picture, scaled by whole factors without blending (scaledW x scaledH), which the
  // browser then fits smoothly to the 4:3 box, as the window does in two steps. The machine
  // gives 70 frames a second; the newest is drawn when the browser paints, and the last one of a
  // run at once.
  var frame = null, framePending = false, frameSize = null;
  function present(rgba, width, height, destW, destH, scaledW, scaledH) {
    if (!frame || frame.width !== width || frame.height !== height) frame = new ImageData(width, height);
    frame.data.set(rgba);
    frameSize = [destW, destH, scaledW, scaledH];
    if (!framePending) {
      framePending = true;
      requestAnimationFrame(drawFrame);
    }
  }

  function drawFrame() {
    if (!framePending) return;
    framePending = false;
    var width = frame.width, height = frame.height, scaledW = frameSize[2], scaledH = frameSize[3];
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
    }
    pictureContext.putImageData(frame, 0, 0);
    if (canvas.width !== scaledW || canvas.height !== scaledH) {
      canvas.width = scaledW;
      canvas.height = scaledH;
    }
    canvas.dataset.picture = width + "x" + height;
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, 0, 0, scaledW, scaledH);
    placeCanvas(frameSize[0], frameSize[1]);
  }

  window.addEventListener("resize", function () {
    var r = room();
    var box = fitBox(r[0], r[1]);
    var ratio = window.devicePixelRatio || 1;
    placeCanvas(box[0] * ratio, box[1] * ratio);
  });

  // Sound: the machine's samples, queued back to back on the audio clock. Browsers let a page
  // play only after the visitor did something, so nothing is heard before the first key or click.
  function startAudio() {
    if (audio || !window.AudioContext) return;
    try {
      audio = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
    } catch (e) {
      audio = new AudioContext();
    }
    audio.resume();
  }

  function sound(stereo, rate) {
    if (!audio || audio.state !== "running") return;
    var frames = stereo.length / 2;
    var buffer = audio.createBuffer(2, frames, rate);
    var left = buffer.getChannelData(0), right = buffer.getChannelData(1), peak = status.soundPeak;
    for (var i = 0; i < frames; ++i) {
      left[i] = stereo[2 * i];
      right[i] = stereo[2 * i + 1];
      peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
    }
    status.soundPeak = peak;
    status.soundFrames += frames;
    var now = audio.currentTime;
    // Starting, or the page was held up: start again a little ahead. Far ahead (the tab was
    // in the background): drop what would only make the sound lag the picture.
    if (audioNext < now + 0.01) audioNext = now + 0.04;
    if (audioNext > now + 0.25) return;
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(audioNext);
    audioNext += frames / rate;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screenBox.requestFullscreen) screenBox.requestFullscreen();
    screenBox.focus();
  }
  document.getElementById("fullscreen").addEventListener("click", toggleFullscreen);

  // Keys the browser keeps for itself.
  function leftToBrowser(e) {
    return e.code === "F11" || e.code === "F12" || (e.metaKey && !e.ctrlKey);
  }

  document.addEventListener("keydown", function (e) {
    startAudio();
    if (e.target instanceof HTMLButtonElement || e.target instanceof HTMLAnchorElement) {
      if (e.key === "Enter" || e.key === " ") return;
    }
    if (e.code === "Enter" && e.altKey && !e.ctrlKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (leftToBrowser(e)) return;
    // The host key that ends the run, as in the window: Esc and Ctrl+C belong to the program.
    if (e.code === "F9" && e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
      e.preventDefault();
      if (running && !e.repeat) keyQueue.push({ kind: 4, code: 0, mod: 0 });
      return;
    }
    var code = artpackKeys.usage[e.code];
    if (code === undefined) return;
    e.preventDefault();
    if (!running) {
      if (status.state === "ended" && !stop) start();
      return;
    }
    var mod = artpackKeys.modifiers(e);
    keyQueue.push({ kind: 1, code: code, mod: mod });
    var text = artpackKeys.typed(e, mod);
    if (text) keyQueue.push({ kind: 3, code: code, mod: mod, text: text });
  });
  document.addEventListener("keyup", function (e) {
    var code = artpackKeys.usage[e.code];
    if (code === undefined || !running) return;
    keyQueue.push({ kind: 2, code: code, mod: artpackKeys.modifiers(e) });
  });
  screenBox.addEventListener("mousedown", function () {
    startAudio();
    screenBox.focus();
    if (!running && status.state === "ended" && !stop) start();
  });

  // Files a program wrote during the visit: everything in the pack folder the pack did not
  // bring (a file being written is a hidden name until it is complete).
  function offerDownloads() {
    if (!window.Module || !Module.FS) return;
    var names;
    try {
      names = Module.FS.readdir("/pack");
    } catch (e) {
      return;
    }
    var links = document.getElementById("download-links");
    names.sort().forEach(function (name) {
      if (name[0] === "." || packNames.indexOf(name) >= 0) return;
      var stat = Module.FS.stat("/pack/" + name);
      if (!Module.FS.isFile(stat.mode)) return;
      var key = name + ":" + stat.size + ":" + stat.mtime.getTime();
      if (offered[name] && offered[name].key === key) return;
      var bytes = Module.FS.readFile("/pack/" + name);
      var url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      var link = offered[name] ? offered[name].link : document.createElement("a");
      if (offered[name]) URL.revokeObjectURL(link.href);
      link.href = url;
      link.download = name;
      link.textContent = name + " (" + stat.size + " bytes)";
      if (!offered[name]) links.appendChild(link);
      offered[name] = { key: key, link: link };
      document.getElementById("downloads").hidden = false;
    });
  }
  setInterval(offerDownloads, 500);

  function start() {
    running = true;
    status.state = "running";
    say("");
    Module.ccall("artpack_run", "number", ["string", "string", "string", "string"], [program, keys, stop, baud],
                 { async: true });
  }

  window.Module = {
    artpackPage: {
      room: room,
      present: present,
      sound: sound,
      nextKey: function () { return keyQueue.shift(); },
      textMemory: function (cells) { textMemory = cells; },
      tick: function (frames, virtualMs) {
        status.frames = frames;
        status.virtualMs = virtualMs;
      },
      codePage: function (table) { codePage = table; },
      finished: function (ended, exitStatus, virtualMs, frames) {
        drawFrame();
        running = false;
        keyQueue = [];
        status.state = "ended";
        status.ended = ended;
        status.exitStatus = exitStatus;
        status.virtualMs = virtualMs;
        status.frames = frames;
        offerDownloads();
        if (!stop) say("The program has ended: press a key or click to run it again.");
      },
      refused: function (what) {
        running = false;
        status.state = "error";
        status.error = what;
        say("This address asks for something the pack cannot do: " + what);
      }
    },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onRuntimeInitialized: function () {
      loadPack().then(function () {
        status.loadMs = performance.now();
        start();
      }, function (e) {
        status.state = "error";
        status.error = String(e);
        say("The pack's files could not be loaded: " + e);
      });
    }
  };

  // The pack folder: read-only for the programs, as a released pack on a disk is.
  function loadPack() {
    return fetch("pack/index.json").then(function (r) {
      if (!r.ok) throw new Error("pack/index.json: " + r.status);
      return r.json();
    }).then(function (names) {
      packNames = names;
      return Promise.all(names.map(function (name) {
        return fetch("pack/" + encodeURIComponent(name)).then(function (r) {
          if (!r.ok) throw new Error(name + ": " + r.status);
          return r.arrayBuffer();
        }).then(function (data) { return [name, new Uint8Array(data)]; });
      }));
    }).then(function (files) {
      Module.FS.mkdir("/pack");
      files.forEach(function (f) {
        Module.FS.writeFile("/pack/" + f[0], f[1]);
        Module.FS.chmod("/pack/" + f[0], 0o444);
      });
    });
  }

  // A browser gives a page opened as a file none of its other files: the program and the pack
  // could never load, so the page says what to do instead of waiting for them.
  if (location.protocol === "file:") {
    status.state = "error";
    status.error = "opened as a file";
    say("This page must be opened from a web server: a browser does not let a page opened as a file " +
        "read the pack. Serve this folder (for example python3 -m http.server 8000 in it, or " +
        "./scripts/web.sh --serve in the source tree) and open the address it prints, such as " +
        "http://127.0.0.1:8000/");
    return;
  }
  if ("serviceWorker" in navigator) {
    navigator.serviceWorker.register("offline.js").catch(function () {});
  }

  var script = document.createElement("script");
  script.src = "artpack.js";
  script.onerror = function () { say("The program could not be loaded."); };
  document.body.appendChild(script);
  say("Loading the pack…");
})();
