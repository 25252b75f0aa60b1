// The editor page's map: the user's map sources (the host's map configuration), a map of
// the diagram's own place drawn from a source's tiles behind the drawing, its opacity,
// refresh and removal, and the views that hide it. Tiles come through the host
// ("no-server/map/tile"), which fetches them from the source; the map is kept in the
// diagram as pictures, so it is stored, exported and printed with it. Runs after
// cef_editor.js and cef_editor_library.js.
"use strict";
(function () {
  var korrin = window.korrin, page = korrin && korrin.page;
  if (!page) return;
  var SVG_NS = "http://www.w3.org/2000/svg", XLINK_NS = "http://www.w3.org/1999/xlink";
  var MAP_ID = "korrinMap", MAP_LAYER_ID = "korrinMapLayer", PLACE_ID = "korrinLocation";
  var LABELS = { Google: "Google", Bing: "Bing", NearMap: "NearMap", ESRI: "ESRI Base Layers", ESRICustom: "ESRI Custom" };
  var TILE = 256, UNITS_PER_FOOT = 5, FEET_PER_METRE = 1 / 0.3048, DEFAULT_OPACITY = 0.8;
  var MAX_ZOOM = 19, MAX_TILES_ACROSS = 8;
  // services[i] has value i + 1; chosen: the value setMapService named; layer: which of a
  // custom source's addresses; ticket: answers to an older request are dropped.
  var state = { services: [], chosen: 0, layer: 0, ticket: 0, showMapPosted: null };

  var style = document.createElement("style");
  style.textContent = "#canvas.korrin-map-hidden #" + MAP_LAYER_ID + " { display: none; }";
  document.head.appendChild(style);

  function rootChild(localName, id) {
    var doc = page.doc();
    if (!doc) return null;
    for (var c = doc.documentElement.firstChild; c; c = c.nextSibling)
      if (c.nodeType === 1 && c.namespaceURI === SVG_NS && c.localName === localName && c.getAttribute("id") === id)
        return c;
    return null;
  }
  // The diagram's metadata element of that id, or null (the library's).
  var metadataElement = page.metadataElement;
  function readJson(el) {
    if (!el) return null;
    try { var v = JSON.parse(el.textContent); return v && typeof v === "object" ? v : null; } catch (e) { return null; }
  }
  function storedMap() { return readJson(metadataElement(MAP_ID)); }
  function place() {
    var p = readJson(metadataElement(PLACE_ID));
    return p && isFinite(p.latitude) && isFinite(p.longitude) && Math.abs(p.latitude) < 85 ? p : null;
  }
  function serviceNamed(label) {
    for (var i = 0; i < state.services.length; ++i)
      if (state.services[i].label === label) return state.services[i];
    return null;
  }
  // A JSON number with a fraction: the host reads no integer literal as an opacity.
  function postOpacity(opacity) {
    if (typeof window.cefQuery !== "function") return;
    window.cefQuery({ request: '{"editorType":"editor","action":"onMapOpacityChange","value":' +
                               Number(opacity).toFixed(6) + "}" });
  }

  // ---- the sources of the user's map configuration -----------------------------------
  function readServices(properties) {
    var gis = properties && properties.userSettings && properties.userSettings.gisConfiguration;
    var sources = gis && Array.isArray(gis.mapSources) ? gis.mapSources : [];
    state.services = [];
    sources.forEach(function (s) {
      if (!s || typeof s.name !== "string" || !s.name) return;
      var urls = Array.isArray(s.urls) ? s.urls.filter(function (u) { return typeof u === "string"; }) : [];
      state.services.push({ value: state.services.length + 1, name: s.name, label: LABELS[s.name] || s.name,
                            maxZoom: isFinite(s.maxZoom) ? Math.min(MAX_ZOOM, Number(s.maxZoom)) : MAX_ZOOM,
                            urls: urls });
    });
    var list = [{ label: "None", value: 0, data: { selected: false, hasConfigDialog: false } }];
    state.services.forEach(function (s) {
      list.push({ label: s.label, value: s.value,
                  data: { selected: s.value === state.chosen, hasConfigDialog: s.urls.length > 1 } });
    });
    page.post("onMapServicesUpdate", JSON.stringify(list));
  }
  var takeProperties = korrin.cef.setProperties;
  korrin.cef.setProperties = page.guarded(function (p) {
    takeProperties(p);
    readServices(p);
    if (storedMap()) reportStoredMap();
  });

  // The map a loaded diagram holds: its source, when the user has it, else unavailable.
  function reportStoredMap() {
    var map = storedMap();
    if (!map) {
      page.post("onMapServiceChange", -1);
      return;
    }
    var name = typeof map.service === "string" ? map.service : "";
    var service = serviceNamed(name);
    if (!service) {
      page.post("onMapServiceUnavailable", undefined, name);
      return;
    }
    state.chosen = service.value;
    state.layer = Number(map.layer) > 0 ? Number(map.layer) : 0;
    page.post("onMapServiceChange", service.value);
    postOpacity(isFinite(map.opacity) ? Number(map.opacity) : DEFAULT_OPACITY);
  }
  page.onLoaded(function () {
    state.ticket++;
    reportStoredMap();
    showActiveViewMap();
  });

  // ---- tiles: Web Mercator, 5 diagram units to the foot, the place at the middle ----
  function tileUrl(service, z, x, y) {
    return "no-server/map/tile?source=" + encodeURIComponent(service.name) + "&layer=" + state.layer +
           "&z=" + z + "&x=" + x + "&y=" + y;
  }
  // A picture by its bytes (what the scheme says of its type is not relied on).
  function pictureType(bytes) {
    if (bytes.length >= 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4E && bytes[3] === 0x47)
      return "image/png";
    if (bytes.length >= 3 && bytes[0] === 0xFF && bytes[1] === 0xD8 && bytes[2] === 0xFF) return "image/jpeg";
    return "";
  }
  function dataUrl(type, bytes) {
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return "data:" + type + ";base64," + btoa(text);
  }
  function fetchTile(url, done) {
    fetch(url).then(function (r) { return r.arrayBuffer(); }).then(function (buffer) {
      var bytes = new Uint8Array(buffer), type = pictureType(bytes);
      if (type) { done(dataUrl(type, bytes), ""); return; }
      var answer = null;
      try { answer = JSON.parse(new TextDecoder().decode(bytes)); } catch (e) { answer = null; }
      done(null, answer && typeof answer.error === "string" ? answer.error : "The map source sent no picture for a tile");
    }).catch(function () { done(null, "A tile could not be fetched: " + url); });
  }
  function diagramBox() {
    var root = page.doc().documentElement;
    var vb = (root.getAttribute("viewBox") || "").trim().split(/[\s,]+/).map(Number);
    if (vb.length === 4 && vb[2] > 0 && vb[3] > 0) return { x: vb[0], y: vb[1], w: vb[2], h: vb[3] };
    var w = parseFloat(root.getAttribute("width")), h = parseFloat(root.getAttribute("height"));
    return { x: 0, y: 0, w: w > 0 ? w : 800, h: h > 0 ? h : 600 };
  }
  // The tiles around the place that cover the diagram, with where each one goes.
  function tilePlan(service, where) {
    var z = Math.max(0, Math.min(service.maxZoom, MAX_ZOOM)), n = Math.pow(2, z);
    var lat = where.latitude * Math.PI / 180;
    var px = (where.longitude + 180) / 360 * n * TILE;
    var py = (1 - Math.log(Math.tan(lat) + 1 / Math.cos(lat)) / Math.PI) / 2 * n * TILE;
    var unitsPerPixel = 156543.03392 * Math.cos(lat) / n * FEET_PER_METRE * UNITS_PER_FOOT;
    var box = diagramBox(), cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    var halfX = box.w / 2 / unitsPerPixel, halfY = box.h / 2 / unitsPerPixel;
    function range(centre, half) {
      var lo = Math.max(0, Math.floor((centre - half) / TILE)), hi = Math.min(n - 1, Math.floor((centre + half) / TILE));
      var mid = Math.floor(centre / TILE), keep = Math.floor(MAX_TILES_ACROSS / 2);
      return [Math.max(lo, mid - keep), Math.min(hi, mid + keep - 1 + MAX_TILES_ACROSS % 2)];
    }
    var xs = range(px, halfX), ys = range(py, halfY), tiles = [];
    var size = TILE * unitsPerPixel;
    for (var ty = ys[0]; ty <= ys[1]; ++ty)
      for (var tx = xs[0]; tx <= xs[1]; ++tx)
        tiles.push({ x: tx, y: ty, left: cx + (tx * TILE - px) * unitsPerPixel,
                     top: cy + (ty * TILE - py) * unitsPerPixel, size: size });
    return { z: z, tiles: tiles };
  }
  function round(v) { return Math.round(v * 1000) / 1000; }

  // Fetches the map of the place from the service and puts it behind the drawing, as one
  // step replacing the map before; reports the source, the opacity and how it ended.
  function drawMap(service, opacity) {
    var where = place();
    if (!page.doc() || !page.editable()) return;
    if (!service || !where) {
      page.post("onMapUpdateEnd", undefined, !service ? "Choose a map source" : "Set the diagram's location first");
      return;
    }
    var plan = tilePlan(service, where), ticket = ++state.ticket, left = plan.tiles.length;
    var pictures = [], errors = [];
    plan.tiles.forEach(function (t) {
      fetchTile(tileUrl(service, plan.z, t.x, t.y), function (dataUrl, error) {
        if (ticket !== state.ticket) return;
        if (dataUrl) pictures.push({ tile: t, href: dataUrl });
        else errors.push(error);
        if (--left === 0) finish();
      });
    });
    function finish() {
      var message = errors.length ? errors[0] + (errors.length > 1 ? " (" + errors.length + " tiles failed)" : "") : "";
      if (!pictures.length || !page.editable()) {
        page.post("onMapUpdateEnd", undefined, message || "The map source sent no tiles");
        return;
      }
      var doc = page.doc(), root = doc.documentElement;
      var group = doc.createElementNS(SVG_NS, "g");
      group.setAttribute("id", MAP_LAYER_ID);
      group.setAttribute("opacity", String(opacity));
      group.setAttribute("pointer-events", "none");
      pictures.sort(function (a, b) { return a.tile.y - b.tile.y || a.tile.x - b.tile.x; });
      pictures.forEach(function (p) {
        var img = doc.createElementNS(SVG_NS, "image");
        img.setAttribute("x", String(round(p.tile.left)));
        img.setAttribute("y", String(round(p.tile.top)));
        img.setAttribute("width", String(round(p.tile.size)));
        img.setAttribute("height", String(round(p.tile.size)));
        img.setAttribute("preserveAspectRatio", "none");
        img.setAttributeNS(XLINK_NS, "xlink:href", p.href);
        group.appendChild(img);
      });
      var meta = doc.createElementNS(SVG_NS, "metadata");
      meta.setAttribute("id", MAP_ID);
      meta.textContent = JSON.stringify({ service: service.label, opacity: opacity, zoom: plan.z, layer: state.layer,
                                          latitude: where.latitude, longitude: where.longitude });
      var changes = removeMapChanges();
      var first = root.firstChild;
      changes.push({ kind: "insert", parent: root, node: meta, next: first });
      changes.push({ kind: "insert", parent: root, node: group, next: first });
      page.commit(changes);
      state.chosen = service.value;
      page.post("onMapServiceChange", service.value);
      postOpacity(opacity);
      page.post("onMapUpdateEnd", undefined, message);
      showActiveViewMap();
    }
  }
  function removeMapChanges() {
    var changes = [];
    [metadataElement(MAP_ID), rootChild("g", MAP_LAYER_ID)].forEach(function (el) {
      if (el) changes.push({ kind: "remove", parent: el.parentNode, node: el, next: el.nextSibling });
    });
    return changes;
  }
  function currentOpacity() {
    var map = storedMap();
    return map && isFinite(map.opacity) ? Math.max(0, Math.min(1, Number(map.opacity))) : DEFAULT_OPACITY;
  }

  page.commands.setMapService = function (value) {
    var v = Number(value);
    if (state.services.some(function (s) { return s.value === v; })) {
      if (v !== state.chosen) state.layer = 0;
      state.chosen = v;
    }
  };
  page.commands.getMap = function () { drawMap(state.services[state.chosen - 1], currentOpacity()); };
  page.commands.refreshMap = function () {
    var map = storedMap();
    var service = map ? serviceNamed(map.service) : state.services[state.chosen - 1];
    if (map && !service) {
      page.post("onMapServiceUnavailable", undefined, String(map.service || ""));
      return;
    }
    drawMap(service, currentOpacity());
  };
  page.commands.setMapOpacity = function (value) {
    var opacity = Math.max(0, Math.min(1, Number(value)));
    var meta = metadataElement(MAP_ID), group = rootChild("g", MAP_LAYER_ID), map = storedMap();
    if (!isFinite(opacity) || !meta || !map || !page.editable()) return;
    map.opacity = opacity;
    var changes = [{ kind: "text", el: meta, before: meta.textContent, after: JSON.stringify(map) }];
    if (group) changes.push({ kind: "attr", el: group, name: "opacity", before: group.getAttribute("opacity"),
                              after: String(opacity) });
    page.commit(changes);
    postOpacity(opacity);
  };
  page.commands.removeMap = function () {
    var changes = removeMapChanges();
    if (!changes.length || !page.editable()) return;
    state.ticket++;
    page.commit(changes);
    page.post("onMapServiceChange", -1);
    showActiveViewMap();
  };

  // Configure: which address of a source with several the map is drawn from.
  page.commands.configureMapService = function () {
    var service = state.services[state.chosen - 1];
    if (!service || service.urls.length < 2 || document.getElementById("mapServiceForm")) return;
    var box = document.createElement("div"), label = document.createElement("label"),
        list = document.createElement("select");
    box.id = "mapServiceForm";
    box.setAttribute("role", "dialog");
    label.textContent = service.label;
    service.urls.forEach(function (u, i) {
      var o = document.createElement("option");
      o.value = String(i);
      o.textContent = u;
      list.appendChild(o);
    });
    list.value = String(state.layer < service.urls.length ? state.layer : 0);
    label.appendChild(list);
    box.appendChild(label);
    function close() { box.remove(); page.canvas.focus(); }
    function button(text, act) {
      var b = document.createElement("button");
      b.textContent = text;
      b.addEventListener("click", act);
      box.appendChild(b);
    }
    button("OK", function () {
      state.layer = Number(list.value) || 0;
      close();
      if (storedMap()) drawMap(service, currentOpacity());
    });
    button("Cancel", close);
    box.addEventListener("keydown", function (e) {
      if (e.key === "Escape") { close(); e.preventDefault(); }
      e.stopPropagation();
    });
    document.body.appendChild(box);
    list.focus();
  };

  // ---- views that hide the map ---------------------------------------------------------
  function activeView() {
    var key = page.activeView();
    return page.views().filter(function (v) { return v.key === key; })[0] || null;
  }
  // The canvas hides the map while the active view suppresses it; Show Map is offered for
  // a view of a diagram with a map, checked while the view shows it.
  function showActiveViewMap() {
    var view = activeView(), hidden = !!(view && view.suppressMap);
    page.canvas.classList.toggle("korrin-map-hidden", hidden);
    var can = page.editable() && view !== null && storedMap() !== null;
    var posted = can + "," + !hidden;
    if (posted === state.showMapPosted) return;
    state.showMapPosted = posted;
    page.post("onCommandEnable", "setViewSuppressMap", can);
    page.post(!hidden && view ? "onCommandBegin" : "onCommandEnd", "setViewSuppressMap");
  }
  korrin.cef.viewSupressMap = page.guarded(function (key, suppress) {
    var k = Number(key);
    var view = page.views().filter(function (v) { return v.key === k; })[0];
    if (!view || !page.editable()) return;
    view.suppressMap = suppress === true || suppress === "true";
    page.writeViews();
    page.postViews("onViewStateChanged", k);
    showActiveViewMap();
  });
  ["activateView", "addView", "deleteActiveView", "undo", "redo"].forEach(function (name) {
    var run = page.commands[name];
    if (typeof run !== "function") return;
    page.commands[name] = function () {
      var result = run.apply(null, arguments);
      showActiveViewMap();
      return result;
    };
  });
})();
