// Keeps the site working without a network once it has been loaded: the whole site (the page,
// the program and the pack's files) is stored when the page first registers this worker, and
// answered from the store when the server cannot be reached. The network comes first, so a new
// release of the pack is seen as soon as it is there.
"use strict";
var store = "artpack-site";
var page = ["./", "index.html", "page.js", "page.css", "keys.js", "artpack.js", "artpack.wasm", "pack/index.json"];

self.addEventListener("install", function (e) {
  e.waitUntil(fetch("pack/index.json").then(function (r) { return r.json(); }).then(function (names) {
    var files = page.concat(names.map(function (name) { return "pack/" + encodeURIComponent(name); }));
    return caches.open(store).then(function (cache) { return cache.addAll(files); });
  }).then(function () { return self.skipWaiting(); }));
});
self.addEventListener("activate", function (e) { e.waitUntil(self.clients.claim()); });

self.addEventListener("fetch", function (e) {
  if (e.request.method !== "GET" || new URL(e.request.url).origin !== location.origin) return;
  e.respondWith(fetch(e.request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(store).then(function (cache) { cache.put(e.request, copy); });
    }
    return response;
  }, function () {
    return caches.open(store).then(function (cache) {
      return cache.match(e.request, { ignoreSearch: e.request.mode === "navigate" });
    }).then(function (hit) { return hit || Response.error(); });
  }));
});
