// The diagram editor page. The diagram is kept as a parsed XML document that is never
// attached to the page; what shows is a cleaned copy (no script, event attribute or outside
// reference), so foreign content is stored back as it came and never runs or loads.
"use strict";
(function () {
  var SVG_NS = "http://www.w3.org/2000/svg";
  var XLINK_NS = "http://www.w3.org/1999/xlink";
  var EMPTY_DIAGRAM = '<svg xmlns="' + SVG_NS + '" width="800" height="600" viewBox="0 0 800 600"></svg>';

  // Create options: "?c=" + Base64 of UTF-16LE JSON, read raw ("+" must stay "+").
  function readOptions() {
    var q = location.search, at = q.indexOf("c=");
    if (at < 0) return {};
    var bin = atob(q.substring(at + 2).split("&")[0]), text = "";
    for (var i = 0; i + 1 < bin.length; i += 2)
      text += String.fromCharCode(bin.charCodeAt(i) | (bin.charCodeAt(i + 1) << 8));
    var parsed = JSON.parse(text);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? parsed : {};
  }
  var options = {};
  var optionsError = null;
  try { options = readOptions(); } catch (e) { optionsError = e; }

  function post(action, argument, value, onAnswer) {
    var msg = { editorType: "editor", action: action };
    if (argument !== undefined) msg.argument = argument;
    if (value !== undefined) msg.value = value;
    var query = { request: JSON.stringify(msg) };
    if (onAnswer) query.onSuccess = onAnswer;
    if (typeof window.cefQuery === "function") window.cefQuery(query);
  }

  var exceptionsSent = 0;
  function reportException(error, logOnly) {
    var limit = typeof options.maxLogExceptions === "number" ? options.maxLogExceptions : 20;
    if (logOnly && exceptionsSent >= limit) return;
    ++exceptionsSent;
    var message = error && error.message !== undefined ? String(error.message) : String(error);
    post("onException", undefined, {
      summary: message, details: error && error.name ? String(error.name) : "",
      errNbr: 0, stack: error && error.stack ? String(error.stack) : "", logOnly: logOnly === true
    });
  }
  window.addEventListener("error", function (e) { reportException(e.error || e.message, false); });
  window.addEventListener("unhandledrejection", function (e) { reportException(e.reason, false); });

  // ---- the diagram -------------------------------------------------------------------
  var ed = {
    doc: null,          // the parsed diagram
    rawText: null,      // a diagram that did not parse: stored back as it came
    layer: null,        // where new shapes go
    display: null,      // the shown copy
    toDoc: new WeakMap(),
    toDisplay: new Map(),
    selection: [],
    undo: [], redo: [],
    tool: null, drag: null,
    zoom: 1, grid: false,
    views: [], activeView: 0,
    clipboard: null, hostClipboard: false,
    readOnly: options.readOnlyMode === true,
    enabled: {}
  };
  var canvas = document.getElementById("canvas");

  function isElement(n) { return n && n.nodeType === 1; }

  function parseDiagram(text) {
    var doc = new DOMParser().parseFromString(text, "image/svg+xml");
    var root = doc.documentElement;
    if (!root || doc.getElementsByTagName("parsererror").length || root.namespaceURI !== SVG_NS ||
        root.localName !== "svg")
      return null;
    return doc;
  }

  function findLayer(doc) {
    var all = doc.documentElement.getElementsByTagNameNS(SVG_NS, "g");
    for (var i = 0; i < all.length; ++i)
      if (all[i].getAttribute("data-dojo-attach-point") === "viewport") return all[i];
    return doc.documentElement;
  }

  // ---- the shown copy: nothing that runs or loads ------------------------------------
  var DROPPED_ELEMENTS = { script: 1, foreignObject: 1, animate: 1, set: 1, animateMotion: 1,
                           animateTransform: 1, discard: 1, handler: 1, listener: 1, metadata: 1 };
  function safeReference(value) {
    var v = value.replace(/^\s+/, "");
    return v.charAt(0) === "#" || /^data:image\/(png|jpeg|jpg|gif|bmp|webp);/i.test(v);
  }
  function safeAttribute(attr, element) {
    var name = attr.localName.toLowerCase();
    if (name.substring(0, 2) === "on") return false;
    if (name === "href" || name === "src") return element.localName !== "a" && safeReference(attr.value);
    if (/url\s*\(/i.test(attr.value)) {
      var re = /url\s*\(\s*(['"]?)([^'")]*)/gi, m;
      while ((m = re.exec(attr.value)) !== null)
        if (!safeReference(m[2])) return false;
    }
    return true;
  }
  function cleanStyleText(text) {
    return text.replace(/@import[^;]*;?/gi, "").replace(/url\s*\(\s*(['"]?)([^'")]*)\1\s*\)/gi, function (all, q, ref) {
      return safeReference(ref) ? all : "none";
    });
  }
  function copyForDisplay(node) {
    if (node.nodeType === 3 || node.nodeType === 4) return document.createTextNode(node.nodeValue);
    if (!isElement(node) || node.namespaceURI !== SVG_NS || DROPPED_ELEMENTS[node.localName]) return null;
    var el = document.createElementNS(SVG_NS, node.localName);
    for (var i = 0; i < node.attributes.length; ++i) {
      var a = node.attributes[i];
      if (a.namespaceURI === "http://www.w3.org/2000/xmlns/" || !safeAttribute(a, node)) continue;
      if (a.namespaceURI === XLINK_NS) el.setAttributeNS(XLINK_NS, "xlink:" + a.localName, a.value);
      else if (!a.namespaceURI) el.setAttribute(a.localName, a.localName === "style" ? cleanStyleText(a.value) : a.value);
    }
    if (node.localName === "style") {
      el.textContent = cleanStyleText(node.textContent);
      return el;
    }
    for (var c = node.firstChild; c; c = c.nextSibling) {
      var copy = copyForDisplay(c);
      if (copy) el.appendChild(copy);
    }
    ed.toDoc.set(el, node);
    ed.toDisplay.set(node, el);
    return el;
  }

  function diagramSize() {
    var root = ed.doc.documentElement, vb = root.getAttribute("viewBox");
    var parts = vb ? vb.trim().split(/[\s,]+/).map(Number) : [];
    if (parts.length === 4 && parts[2] > 0 && parts[3] > 0) return { w: parts[2], h: parts[3] };
    var w = parseFloat(root.getAttribute("width")), h = parseFloat(root.getAttribute("height"));
    return { w: w > 0 ? w : 800, h: h > 0 ? h : 600 };
  }

  function render() {
    ed.toDisplay = new Map();
    var shown = copyForDisplay(ed.doc.documentElement) || document.createElementNS(SVG_NS, "svg");
    var size = diagramSize();
    if (!shown.getAttribute("viewBox")) shown.setAttribute("viewBox", "0 0 " + size.w + " " + size.h);
    shown.setAttribute("width", String(size.w * ed.zoom));
    shown.setAttribute("height", String(size.h * ed.zoom));
    shown.setAttribute("preserveAspectRatio", "xMinYMin meet");
    var overlay = document.createElementNS(SVG_NS, "g");
    overlay.setAttribute("class", "korrin-overlay");
    shown.appendChild(overlay);
    if (ed.display) canvas.replaceChild(shown, ed.display);
    else canvas.appendChild(shown);
    ed.display = shown;
    ed.overlay = overlay;
    drawSelection();
  }

  function layerShown() { return ed.toDisplay.get(ed.layer) || ed.display; }

  // A point of the page in the layer's own coordinates.
  // A point of the window in the diagram's own units (those of the views' rectangles).
  function diagramPoint(clientX, clientY) {
    var m = ed.display.getScreenCTM(), p = ed.display.createSVGPoint();
    p.x = clientX; p.y = clientY;
    return m ? p.matrixTransform(m.inverse()) : p;
  }
  function layerPoint(clientX, clientY) {
    var m = layerShown().getScreenCTM();
    var p = ed.display.createSVGPoint();
    p.x = clientX; p.y = clientY;
    return m ? p.matrixTransform(m.inverse()) : p;
  }

  function drawSelection() {
    while (ed.overlay.firstChild) ed.overlay.removeChild(ed.overlay.firstChild);
    var rootM = ed.display.getScreenCTM();
    if (!rootM) return;
    var inv = rootM.inverse();
    ed.selection.forEach(function (node) {
      var shown = ed.toDisplay.get(node);
      if (!shown || typeof shown.getBBox !== "function") return;
      var b, m = shown.getScreenCTM();
      try { b = shown.getBBox(); } catch (e) { return; }
      if (!m) return;
      var corners = [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height], [b.x + b.width, b.y + b.height]];
      var xs = [], ys = [];
      corners.forEach(function (c) {
        var p = ed.display.createSVGPoint();
        p.x = c[0]; p.y = c[1];
        p = p.matrixTransform(m).matrixTransform(inv);
        xs.push(p.x); ys.push(p.y);
      });
      var r = document.createElementNS(SVG_NS, "rect");
      var x0 = Math.min.apply(null, xs), y0 = Math.min.apply(null, ys);
      r.setAttribute("x", x0 - 2); r.setAttribute("y", y0 - 2);
      r.setAttribute("width", Math.max.apply(null, xs) - x0 + 4);
      r.setAttribute("height", Math.max.apply(null, ys) - y0 + 4);
      r.setAttribute("fill", "none"); r.setAttribute("stroke", "#1a73e8");
      r.setAttribute("stroke-dasharray", "4 3"); r.setAttribute("vector-effect", "non-scaling-stroke");
      ed.overlay.appendChild(r);
    });
  }

  // ---- undo: each step is a list of changes of the diagram ---------------------------
  function applyChange(c, forward) {
    var insert = (c.kind === "insert") === forward;
    if (c.kind === "insert" || c.kind === "remove") {
      if (insert) c.parent.insertBefore(c.node, c.next && c.next.parentNode === c.parent ? c.next : null);
      else if (c.node.parentNode) c.node.parentNode.removeChild(c.node);
    } else if (c.kind === "attr") {
      var v = forward ? c.after : c.before;
      if (v === null) c.el.removeAttribute(c.name);
      else c.el.setAttribute(c.name, v);
    } else if (c.kind === "text") {
      c.el.textContent = forward ? c.after : c.before;
    }
  }
  function commit(changes) {
    if (!changes.length) return;
    changes.forEach(function (c) { applyChange(c, true); });
    ed.undo.push(changes);
    ed.redo = [];
    changed();
  }
  function changed() {
    ed.selection = ed.selection.filter(function (n) { return ed.doc.documentElement.contains(n); });
    render();
    post("onDiagramStateChange", undefined, true);
    updateCommands();
  }
  function undoStep(from, to, forward) {
    var step = from.pop();
    if (!step) return;
    if (forward) step.forEach(function (c) { applyChange(c, true); });
    else step.slice().reverse().forEach(function (c) { applyChange(c, false); });
    to.push(step);
    changed();
  }

  // ---- commands ----------------------------------------------------------------------
  function shapes() {
    var list = [];
    for (var c = ed.layer.firstChild; c; c = c.nextSibling)
      if (isElement(c) && c.namespaceURI === SVG_NS && !DROPPED_ELEMENTS[c.localName] && c.localName !== "defs" &&
          c.localName !== "style" && c.localName !== "title" && c.localName !== "desc")
        list.push(c);
    return list;
  }
  function editable() { return ed.doc !== null && ed.rawText === null && !ed.readOnly; }

  function updateCommands() {
    var has = ed.selection.length > 0, can = editable();
    var want = {
      undo: can && ed.undo.length > 0, redo: can && ed.redo.length > 0,
      "delete": can && has, cut: can && has, copy: has, paste: can && (ed.clipboard !== null || ed.hostClipboard),
      selectAll: ed.doc !== null && shapes().length > 0, bringToFront: can && has, sendToBack: can && has,
      rotateClockwise: can && has, rotateCounterClockwise: can && has, imageImport: can,
      zoomIn: ed.doc !== null, zoomOut: ed.doc !== null, zoomToFit: ed.doc !== null, enableGrid: ed.doc !== null,
      group: can && ed.selection.length > 1, ungroup: can && ed.selection.some(isGroup),
      flipHorizontal: can && has, flipVertical: can && has, copyDrawing: ed.doc !== null,
      addView: can, deleteActiveView: can && ed.views.length > 0, renameView: can && ed.views.length > 0,
      draw_view: can, resizeView: can && viewOf() !== null,
      draw_selectRectangle: ed.doc !== null, draw_zoomToSelectRectangle: ed.doc !== null,
      textLarger: can && textsOf(ed.selection).length > 0, textSmaller: can && textsOf(ed.selection).length > 0
    };
    Object.assign(want, shapeCommandStates(can));
    Object.keys(DRAW_TOOLS).concat(Object.keys(CORNER_TOOLS), ["draw_stripeEraser"]).forEach(function (name) {
      want[name] = can;
    });
    ALIGNMENTS.forEach(function (name) { want[name] = can && ed.selection.length > 1; });
    Object.keys(want).forEach(function (name) {
      if (ed.enabled[name] !== want[name]) {
        ed.enabled[name] = want[name];
        post("onCommandEnable", name, want[name]);
      }
    });
  }

  function endTool() {
    if (!ed.tool) return;
    var name = ed.tool;
    ed.tool = null;
    ed.drag = null;
    ed.corners = null;
    canvas.classList.remove("drawing");
    if (ed.overlay) drawSelection();
    post("onCommandEnd", name);
  }
  function beginTool(name) {
    endTool();
    ed.tool = name;
    canvas.classList.add("drawing");
    post("onCommandBegin", name);
  }

  function select(list) { ed.selection = list; drawSelection(); updateCommands(); }

  function removeChanges(nodes) {
    return nodes.map(function (n) { return { kind: "remove", parent: n.parentNode, node: n, next: n.nextSibling }; });
  }
  function insertChanges(nodes, parent, next) {
    return nodes.map(function (n) { return { kind: "insert", parent: parent, node: n, next: next }; });
  }
  function inDocumentOrder(nodes) {
    return nodes.slice().sort(function (a, b) {
      return a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
    });
  }
  function rotateSelection(angle) {
    var changes = ed.selection.map(function (n) {
      var shown = ed.toDisplay.get(n), b = { x: 0, y: 0, width: 0, height: 0 };
      try { if (shown && shown.getBBox) b = shown.getBBox(); } catch (e) { /* not laid out */ }
      var before = n.getAttribute("transform");
      var turn = "rotate(" + angle + " " + (b.x + b.width / 2) + " " + (b.y + b.height / 2) + ")";
      return { kind: "attr", el: n, name: "transform", before: before, after: before ? turn + " " + before : turn };
    });
    commit(changes);
  }
  function serializeShapes(nodes) {
    var s = new XMLSerializer();
    return inDocumentOrder(nodes).map(function (n) { return s.serializeToString(n); });
  }
  function pasteShapes(texts) {
    if (!editable() || !Array.isArray(texts)) return;
    var nodes = [];
    texts.forEach(function (t) {
      if (typeof t !== "string") return;
      var d = parseDiagram('<svg xmlns="' + SVG_NS + '" xmlns:xlink="' + XLINK_NS + '">' + t + "</svg>");
      if (!d) return;
      for (var c = d.documentElement.firstChild; c; c = c.nextSibling)
        if (isElement(c)) nodes.push(ed.doc.importNode(c, true));
    });
    if (!nodes.length) return;
    commit(insertChanges(nodes, ed.layer, null));
    select(nodes);
  }
  function pasteAnswer(text) {
    var content = null;
    try { content = text ? JSON.parse(text) : null; } catch (e) { content = null; }
    if (content && content.type === "shapes") pasteShapes(content.shapes);
    else if (content && content.type === "image" && typeof content.value === "string")
      importImage(content.value, content.width, content.height);
    else if (ed.clipboard) pasteShapes(ed.clipboard);
  }
  function importImage(dataUrl, width, height) {
    if (!editable() || typeof dataUrl !== "string" || !/^data:image\//i.test(dataUrl)) return;
    var size = diagramSize(), w = Number(width) > 0 ? Number(width) : 100, h = Number(height) > 0 ? Number(height) : 100;
    var scale = Math.min(1, size.w / 2 / w, size.h / 2 / h);
    var img = ed.doc.createElementNS(SVG_NS, "image");
    img.setAttribute("x", String((size.w - w * scale) / 2));
    img.setAttribute("y", String((size.h - h * scale) / 2));
    img.setAttribute("width", String(w * scale));
    img.setAttribute("height", String(h * scale));
    img.setAttributeNS(XLINK_NS, "xlink:href", dataUrl);
    commit(insertChanges([img], ed.layer, null));
    select([img]);
  }

  // ---- drawing tools: each makes its shape from the drag's two points (layer units) ----
  function round(v) { return Math.round(v * 100) / 100; }
  function shapeElement(tag, attrs, closed) {
    var el = ed.doc.createElementNS(SVG_NS, tag);
    Object.keys(attrs).forEach(function (k) { el.setAttribute(k, typeof attrs[k] === "string" ? attrs[k] : String(round(attrs[k]))); });
    if (closed) {
      el.setAttribute("fill", "#ffffff");
      el.setAttribute("fill-opacity", "0");
    } else {
      el.setAttribute("fill", "none");
    }
    el.setAttribute("stroke", "#000000");
    el.setAttribute("stroke-width", "2");
    return el;
  }
  // A measured length written at (x, y), to a tenth.
  function lengthLabel(x, y, anchor, length) {
    var t = ed.doc.createElementNS(SVG_NS, "text");
    t.setAttribute("x", String(round(x)));
    t.setAttribute("y", String(round(y)));
    if (anchor) t.setAttribute("text-anchor", anchor);
    t.setAttribute("font-family", "sans-serif");
    t.setAttribute("font-size", "12");
    t.setAttribute("fill", "#000000");
    t.textContent = String(Math.round(length * 10) / 10);
    return t;
  }
  function boxOf(a, b) {
    return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
  }
  var DRAW_TOOLS = {
    draw_rect: function (a, b) {
      var r = boxOf(a, b);
      return r.w >= 1 && r.h >= 1 ? shapeElement("rect", { x: r.x, y: r.y, width: r.w, height: r.h }, true) : null;
    },
    // The side is the drag's longer extent, from the press toward the pointer.
    draw_square: function (a, b) {
      var side = Math.max(Math.abs(b.x - a.x), Math.abs(b.y - a.y));
      if (side < 1) return null;
      return shapeElement("rect", { x: b.x < a.x ? a.x - side : a.x, y: b.y < a.y ? a.y - side : a.y,
                                    width: side, height: side }, true);
    },
    draw_line: function (a, b) {
      return Math.abs(b.x - a.x) + Math.abs(b.y - a.y) >= 1 ?
             shapeElement("line", { x1: a.x, y1: a.y, x2: b.x, y2: b.y }, false) : null;
    },
    // Centred on the press, through the pointer.
    draw_circle: function (a, b) {
      var r = Math.sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
      return r >= 1 ? shapeElement("circle", { cx: a.x, cy: a.y, r: r }, true) : null;
    },
    // Inside the dragged box.
    draw_ellipse: function (a, b) {
      var r = boxOf(a, b);
      return r.w >= 1 && r.h >= 1 ?
             shapeElement("ellipse", { cx: r.x + r.w / 2, cy: r.y + r.h / 2, rx: r.w / 2, ry: r.h / 2 }, true) : null;
    },
    // A quarter circle from the press to the pointer, turning clockwise.
    draw_arc: function (a, b) {
      var chord = Math.sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
      if (chord < 1) return null;
      var r = round(chord / Math.SQRT2);
      return shapeElement("path", { d: "M " + round(a.x) + " " + round(a.y) + " A " + r + " " + r + " 0 0 1 " +
                                       round(b.x) + " " + round(b.y) }, false);
    },
    // The dragged distance: its line, a tick across each end and the length above the middle.
    draw_dimensionLine: function (a, b) {
      var dx = b.x - a.x, dy = b.y - a.y, length = Math.sqrt(dx * dx + dy * dy);
      if (length < 1) return null;
      var nx = -dy / length * 6, ny = dx / length * 6, g = ed.doc.createElementNS(SVG_NS, "g");
      g.appendChild(shapeElement("line", { x1: a.x, y1: a.y, x2: b.x, y2: b.y }, false));
      [a, b].forEach(function (e) {
        g.appendChild(shapeElement("line", { x1: e.x - nx, y1: e.y - ny, x2: e.x + nx, y2: e.y + ny }, false));
      });
      g.appendChild(lengthLabel((a.x + b.x) / 2 - nx, (a.y + b.y) / 2 - ny, "middle", length));
      return g;
    },
    // A tape along the drag: a tick every 10 units (longer every 50) and the length at its end.
    draw_measuringTape: function (a, b) {
      var dx = b.x - a.x, dy = b.y - a.y, length = Math.sqrt(dx * dx + dy * dy);
      if (length < 1) return null;
      var ux = dx / length, uy = dy / length, g = ed.doc.createElementNS(SVG_NS, "g"), d = [];
      g.appendChild(shapeElement("line", { x1: a.x, y1: a.y, x2: b.x, y2: b.y }, false));
      for (var at = 0; at <= length; at += 10) {
        var x = a.x + ux * at, y = a.y + uy * at, k = at % 50 === 0 ? 6 : 3;
        d.push("M " + round(x) + " " + round(y) + " L " + round(x - uy * k) + " " + round(y + ux * k));
      }
      var ticks = shapeElement("path", { d: d.join(" ") }, false);
      ticks.setAttribute("stroke-width", "1");
      g.appendChild(ticks);
      g.appendChild(lengthLabel(b.x + ux * 4, b.y + uy * 4, null, length));
      return g;
    },
    // The box places the text field; the typed text becomes the shape.
    draw_textBox: function (a, b) {
      var r = boxOf(a, b);
      if (r.w < 1 || r.h < 1) return null;
      var t = ed.doc.createElementNS(SVG_NS, "text");
      t.setAttribute("x", String(round(r.x)));
      t.setAttribute("y", String(round(r.y + Math.min(r.h, 16))));
      t.setAttribute("font-family", "sans-serif");
      t.setAttribute("font-size", "16");
      t.setAttribute("fill", "#000000");
      return t;
    }
  };

  // ---- lengths of the user's street settings ("10 ft", "8 in", "3.5 m") in diagram units;
  // the page draws UNITS_PER_FOOT diagram units to the foot ------------------------------
  var UNITS_PER_FOOT = 5;
  var FEET_PER = { ft: 1, "'": 1, "in": 1 / 12, '"': 1 / 12, yd: 3, m: 3.280839895, cm: 0.03280839895, mm: 0.003280839895 };
  function settingLength(name, fallbackFeet) {
    var user = ed.properties && typeof ed.properties === "object" ? ed.properties.userSettings : null;
    var streets = user && typeof user === "object" ? user.streetDefaults : null;
    var text = streets && typeof streets[name] === "string" ? streets[name] : "";
    var m = /^\s*(\d+(?:\.\d*)?|\.\d+)\s*(ft|in|yd|m|cm|mm|'|")?\s*$/i.exec(text);
    var feet = m ? Number(m[1]) * FEET_PER[(m[2] || "ft").toLowerCase()] : NaN;
    return (feet > 0 && isFinite(feet) ? feet : fallbackFeet) * UNITS_PER_FOOT;
  }

  // ---- geometry of the drawing tools -------------------------------------------------
  // The direction from a to b: unit vector u and the normal n on its right as the canvas
  // shows it (y down); null under one unit.
  function direction(a, b) {
    var dx = b.x - a.x, dy = b.y - a.y, len = Math.sqrt(dx * dx + dy * dy);
    return len < 1 ? null : { len: len, ux: dx / len, uy: dy / len, nx: -dy / len, ny: dx / len };
  }
  // The point s along and t across the direction d from p.
  function offsetPoint(p, d, s, t) { return { x: p.x + d.ux * s + d.nx * t, y: p.y + d.uy * s + d.ny * t }; }
  function pointText(p) { return round(p.x) + " " + round(p.y); }
  function polylineData(points, closed) { return "M " + points.map(pointText).join(" L ") + (closed ? " Z" : ""); }
  function arcData(from, r, to, sweep) {
    return " A " + round(r) + " " + round(r) + " 0 0 " + sweep + " " + pointText(to);
  }
  function svgElement(tag, attrs) {
    var el = ed.doc.createElementNS(SVG_NS, tag);
    Object.keys(attrs).forEach(function (k) { el.setAttribute(k, typeof attrs[k] === "string" ? attrs[k] : String(round(attrs[k]))); });
    return el;
  }
  // A shape's group: its kind for the editor ("jqv-agent") and its parameters as metadata items.
  function agentGroup(agent, items) {
    var g = svgElement("g", { "jqv-agent": agent });
    if (items) g.appendChild(svgElement("metadata", items));
    return g;
  }
  // An element that only serves selection and editing.
  function coreElement(tag, attrs) {
    var el = svgElement(tag, attrs);
    el.setAttribute("jqv-role", "core");
    el.setAttribute("fill", "none");
    el.setAttribute("stroke", "#000000");
    el.setAttribute("stroke-opacity", "0");
    el.setAttribute("class", "jqv-selection-line");
    return el;
  }
  function coreLine(a, b) { return coreElement("line", { x1: a.x, y1: a.y, x2: b.x, y2: b.y }); }
  function paint(el, colour, width) {
    el.setAttribute("fill", "none");
    el.setAttribute("stroke", colour);
    el.setAttribute("stroke-width", String(round(width)));
    return el;
  }
  var STRIPE_COLOUR = "#f2c200";
  // A new callout's note until the user types another.
  var NEW_NOTE = "(new note)";

  // A painted stripe from a to b (free stripes and the straight stripes of streets).
  function freeStripe(a, b) {
    var g = agentGroup("freeStripe", { spattern: "singlesolid" });
    g.appendChild(coreLine(a, b));
    var painted = paint(svgElement("line", { x1: a.x, y1: a.y, x2: b.x, y2: b.y }), STRIPE_COLOUR,
                        settingLength("stripeWidth", 4 / 12));
    painted.setAttribute("jqv-role", "visibleCore");
    g.appendChild(painted);
    return g;
  }
  // A street's surface, its two edges and its centre stripe around a centre line; `edge`
  // gives the centre line's path moved sideways by t (left positive), `ring` closes it.
  function streetGroup(tool, edge, ring, halfWidth) {
    var g = agentGroup("street", { stool: tool.replace("draw_street", "").toLowerCase(), nlanes: "2",
                                   nwidth: String(round(2 * halfWidth)) });
    g.appendChild(coreElement("path", { d: edge(0) }));
    var surface = svgElement("path", {
      d: ring ? edge(halfWidth) + " " + edge(-halfWidth) : edge(halfWidth) + " " + edge(-halfWidth, true).replace(/^M/, "L") + " Z"
    });
    surface.setAttribute("jqv-agent", "streetSurface");
    surface.setAttribute("fill", "#e6e6e6");
    surface.setAttribute("fill-rule", "evenodd");
    surface.setAttribute("stroke", "none");
    g.appendChild(surface);
    [halfWidth, -halfWidth].forEach(function (t) {
      var e = paint(svgElement("path", { d: edge(t) }), "#000000", 2);
      e.setAttribute("jqv-role", "edge");
      g.appendChild(e);
    });
    var stripe = paint(svgElement("path", { d: edge(0) }), STRIPE_COLOUR, settingLength("stripeWidth", 4 / 12));
    stripe.setAttribute("jqv-agent", "stripe");
    g.appendChild(stripe);
    return g;
  }
  function laneHalfWidth() { return settingLength("travelLaneWidth", 10); }

  Object.assign(DRAW_TOOLS, {
    // From where the note points (the press) to the note (the release); the typed text
    // becomes the note.
    draw_callout: function (a, b) {
      var d = direction(b, a);
      if (!d) return null;
      var g = agentGroup("callout");
      g.appendChild(paint(svgElement("line", { x1: b.x, y1: b.y, x2: a.x, y2: a.y }), "#ff0000", 2));
      var head = svgElement("path", {
        d: polylineData([a, offsetPoint(a, d, -10, 4), offsetPoint(a, d, -10, -4)], true)
      });
      head.setAttribute("jqv-agent", "terminator");
      head.setAttribute("fill", "#ff0000");
      g.appendChild(head);
      var t = svgElement("text", { x: b.x + (b.x >= a.x ? 4 : -4), y: b.y + 5 });
      t.setAttribute("text-anchor", b.x >= a.x ? "start" : "end");
      t.setAttribute("font-family", "sans-serif");
      t.setAttribute("font-size", "16");
      t.setAttribute("fill", "#000000");
      g.appendChild(t);
      return g;
    },
    // Across the street along the drag: bars of the set width and gap, centred, across a
    // band of the crosswalk's width.
    draw_crosswalk: function (a, b) {
      var d = direction(a, b);
      if (!d) return null;
      var width = settingLength("crossWalkWidth", 5), bar = settingLength("crossWalkBarWidth", 1);
      var gap = settingLength("crossWalkBarGap", 1.5), L = d.len;
      var g = agentGroup("crosswalk", { sstripeType: "vertical", nwidth: String(round(width)) });
      g.appendChild(coreLine(a, b));
      var c = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, x0 = c.x - L / 2, y0 = c.y - width / 2;
      var stripes = svgElement("g", { "jqv-role": "crosswalkStripes" });
      var angle = Math.atan2(d.uy, d.ux) * 180 / Math.PI;
      if (round(angle) !== 0) stripes.setAttribute("transform", "rotate(" + round(angle) + " " + pointText(c) + ")");
      for (var o = (gap + L % (bar + gap)) / 2; bar + o < L; o += bar + gap) {
        var r = svgElement("rect", { x: x0 + o, y: y0, width: bar, height: width });
        r.setAttribute("fill", "#000000");
        stripes.appendChild(r);
      }
      if (!stripes.firstChild) return null;
      g.appendChild(stripes);
      return g;
    },
    // Along the curb: a stall of the set width every step, of the set length to the right
    // of the drag, and the curb line under them.
    draw_parkingStalls: function (a, b) {
      var d = direction(a, b), width = settingLength("parkingStallWidth", 8.5);
      var length = settingLength("parkingStallLength", 18);
      if (!d || d.len < width) return null;
      var count = Math.floor(d.len / width + 1e-9), last = offsetPoint(a, d, count * width, 0);
      var path = [polylineData([a, last])];
      for (var i = 0; i <= count; ++i)
        path.push(polylineData([offsetPoint(a, d, i * width, 0), offsetPoint(a, d, i * width, length)]));
      var g = agentGroup("parkingStalls", { sseparator: "line", nwidth: String(round(width)),
                                            nlength: String(round(length)), stype: "standard" });
      g.appendChild(coreLine(a, b));
      var drawn = paint(svgElement("path", { d: path.join(" ") }), "#000000", settingLength("stripeWidth", 4 / 12));
      drawn.setAttribute("jqv-role", "drawPath");
      g.appendChild(drawn);
      return g;
    },
    // The dragged box climbs along its longer side, away from the press: a tread every
    // foot and an arrow up the middle.
    draw_stairs: function (a, b) {
      var box = boxOf(a, b), tread = UNITS_PER_FOOT;
      var alongX = box.w >= box.h, run = alongX ? box.w : box.h;
      if (box.w < 1 || box.h < 1 || run < 2 * tread) return null;
      var g = agentGroup("stairs", { ntreads: String(Math.floor(run / tread)) });
      g.appendChild(shapeElement("rect", { x: box.x, y: box.y, width: box.w, height: box.h }, true));
      var treads = [];
      for (var s = tread; s < run - 0.01; s += tread)
        treads.push(alongX ? polylineData([{ x: box.x + s, y: box.y }, { x: box.x + s, y: box.y + box.h }])
                           : polylineData([{ x: box.x, y: box.y + s }, { x: box.x + box.w, y: box.y + s }]));
      var lines = shapeElement("path", { d: treads.join(" ") }, false);
      lines.setAttribute("stroke-width", "1");
      g.appendChild(lines);
      var up = alongX ? (b.x >= a.x ? 1 : -1) : (b.y >= a.y ? 1 : -1);
      var mid = alongX ? box.y + box.h / 2 : box.x + box.w / 2;
      var from = alongX ? { x: up > 0 ? box.x : box.x + box.w, y: mid } : { x: mid, y: up > 0 ? box.y : box.y + box.h };
      var to = alongX ? { x: from.x + up * (run - tread / 2), y: mid } : { x: mid, y: from.y + up * (run - tread / 2) };
      var d = direction(from, to);
      var arrow = shapeElement("path", {
        d: polylineData([from, to]) + " " + polylineData([offsetPoint(to, d, -6, 4), to, offsetPoint(to, d, -6, -4)])
      }, false);
      arrow.setAttribute("jqv-role", "direction");
      g.appendChild(arrow);
      return g;
    },
    draw_freeStripe: function (a, b) { return direction(a, b) ? freeStripe(a, b) : null; },
    // A countertop two feet deep along the wall, to the right of the drag.
    draw_counterTop: function (a, b) {
      var d = direction(a, b), depth = 2 * UNITS_PER_FOOT;
      if (!d) return null;
      var g = agentGroup("counterTop", { ndepth: String(round(depth)) });
      g.appendChild(coreLine(a, b));
      g.appendChild(shapeElement("path", {
        d: polylineData([a, b, offsetPoint(b, d, 0, depth), offsetPoint(a, d, 0, depth)], true)
      }, true));
      return g;
    },
    // A straight street of two lanes along the drag.
    draw_streetStraight: function (a, b) {
      var d = direction(a, b), h = laneHalfWidth();
      if (!d) return null;
      return streetGroup("draw_streetStraight", function (t, back) {
        var p = offsetPoint(a, d, 0, t), q = offsetPoint(b, d, 0, t);
        return polylineData(back ? [q, p] : [p, q]);
      }, false, h);
    },
    // A curved street over the dragged chord (a quarter circle, as the arc tool draws).
    draw_streetCurved: function (a, b) {
      var d = direction(a, b), h = laneHalfWidth();
      if (!d || d.len / Math.SQRT2 <= h) return null;
      var r = d.len / Math.SQRT2, c = offsetPoint({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, d, 0, d.len / 2);
      function at(p, rr) { return { x: c.x + (p.x - c.x) * rr / r, y: c.y + (p.y - c.y) * rr / r }; }
      return streetGroup("draw_streetCurved", function (t, back) {
        var rr = r + t, p = at(a, rr), q = at(b, rr);
        return back ? "M " + pointText(q) + arcData(q, rr, p, 0) : "M " + pointText(p) + arcData(p, rr, q, 1);
      }, false, h);
    },
    // A roundabout about the press; its centre line passes through the pointer.
    draw_streetRoundabout: function (a, b) {
      var d = direction(a, b), h = laneHalfWidth();
      if (!d || d.len - h < 1) return null;
      return streetGroup("draw_streetRoundabout", function (t) {
        var rr = d.len + t, p = { x: a.x - rr, y: a.y }, q = { x: a.x + rr, y: a.y };
        return "M " + pointText(p) + arcData(p, rr, q, 1) + arcData(q, rr, p, 1) + " Z";
      }, true, h);
    },
    // A closed street whose centre line is the ellipse in the dragged box.
    draw_streetClosed: function (a, b) {
      var box = boxOf(a, b), h = laneHalfWidth(), rx = box.w / 2, ry = box.h / 2;
      if (rx - h < 1 || ry - h < 1) return null;
      var c = { x: box.x + rx, y: box.y + ry };
      return streetGroup("draw_streetClosed", function (t) {
        var ax = rx + t, ay = ry + t, p = { x: c.x - ax, y: c.y }, q = { x: c.x + ax, y: c.y };
        var arc = function (to) { return " A " + round(ax) + " " + round(ay) + " 0 0 1 " + pointText(to); };
        return "M " + pointText(p) + arc(q) + arc(p) + " Z";
      }, true, h);
    }
  });

  // ---- tools drawn corner by corner: a click (or a drag's two ends) adds corners; Enter,
  // a double click or the right button ends; Escape takes the last corner back ----------
  function wallLengths(g, points) {
    points.forEach(function (p, i) {
      var q = points[(i + 1) % points.length], d = direction(p, q);
      if (!d) return;
      var label = lengthLabel((p.x + q.x) / 2 - d.nx * 8, (p.y + q.y) / 2 - d.ny * 8, "middle", d.len);
      label.setAttribute("jqv-role", "wallLength");
      g.appendChild(label);
    });
  }
  function structure(points, measured) {
    if (points.length < 3) return null;
    var g = agentGroup("structure", measured ? { bmeasured: "true" } : null);
    var walls = paint(svgElement("path", { d: polylineData(points, true) }), "#000000", settingLength("wallWidth", 0.5));
    walls.setAttribute("jqv-agent", "structureCore");
    walls.setAttribute("stroke-linejoin", "miter");
    g.appendChild(walls);
    if (measured) wallLengths(g, points);
    return g;
  }
  var CORNER_TOOLS = {
    draw_polyArc: {
      min: 2,
      make: function (points) {
        var el = shapeElement("path", { d: polylineData(points) }, false);
        el.setAttribute("jqv-agent", "polyArc");
        return el;
      }
    },
    draw_closedPolyArc: {
      min: 3, closes: true,
      make: function (points) {
        var el = shapeElement("path", { d: polylineData(points, true) }, true);
        el.setAttribute("jqv-agent", "closedPolyArc");
        return el;
      }
    },
    draw_structure: { min: 3, closes: true, make: function (points) { return structure(points, false); } },
    draw_structureMeasured: { min: 3, closes: true, make: function (points) { return structure(points, true); } }
  };
  function addCorner(p) {
    var points = ed.corners.points, last = points[points.length - 1];
    if (last && Math.abs(last.x - p.x) + Math.abs(last.y - p.y) < 1) return false;
    points.push({ x: round(p.x), y: round(p.y) });
    return true;
  }
  function finishCorners() {
    var corners = ed.corners, tool = CORNER_TOOLS[corners.tool];
    var made = corners.points.length >= tool.min ? tool.make(corners.points) : null;
    endTool();
    if (!made) return;
    commit(insertChanges([made], ed.layer, null));
    select([made]);
  }
  function takeCornerBack() {
    ed.corners.points.pop();
    if (!ed.corners.points.length) endTool();
    else previewCorners(null);
  }
  function previewCorners(p) {
    var points = ed.corners.points.concat(p ? [p] : []);
    drawSelection();
    if (points.length >= 2) showPreview(shapeElement("path", { d: polylineData(points) }, false));
  }

  // ---- the stripe eraser: the dragged box takes the part of every straight stripe inside
  // it away (free stripes and the stripes of streets), in one step ----------------------
  // The part of segment p-q inside the box as [t0, t1] of its length, or null.
  function insideBox(p, q, box) {
    var t0 = 0, t1 = 1, dx = q.x - p.x, dy = q.y - p.y;
    var edges = [[-dx, p.x - box.x], [dx, box.x + box.w - p.x], [-dy, p.y - box.y], [dy, box.y + box.h - p.y]];
    for (var i = 0; i < 4; ++i) {
      var num = edges[i][1], den = edges[i][0];
      if (den === 0) { if (num < 0) return null; continue; }
      var t = num / den;
      if (den < 0) t0 = Math.max(t0, t); else t1 = Math.min(t1, t);
      if (t0 > t1) return null;
    }
    return t1 - t0 > 1e-9 ? [t0, t1] : null;
  }
  function lineEnds(el) {
    if (el.localName !== "line") return null;
    var v = ["x1", "y1", "x2", "y2"].map(function (k) {
      var text = el.getAttribute(k);
      return text !== null && /^\s*-?[\d.]+\s*$/.test(text) ? Number(text) : NaN;
    });
    if (!v.every(isFinite)) return null;
    return [{ x: v[0], y: v[1] }, { x: v[2], y: v[3] }];
  }
  function straightPathEnds(el) {
    var m = /^\s*M\s*(-?[\d.]+)[\s,]+(-?[\d.]+)\s*L\s*(-?[\d.]+)[\s,]+(-?[\d.]+)\s*$/.exec(el.getAttribute("d") || "");
    return m ? [{ x: Number(m[1]), y: Number(m[2]) }, { x: Number(m[3]), y: Number(m[4]) }] : null;
  }
  // What is left of p-q outside [t0, t1]: up to two pieces of at least one unit.
  function piecesOutside(ends, cut) {
    var p = ends[0], q = ends[1], len = Math.sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
    function point(t) { return { x: round(p.x + (q.x - p.x) * t), y: round(p.y + (q.y - p.y) * t) }; }
    var pieces = [];
    if (cut[0] * len >= 1) pieces.push([p, point(cut[0])]);
    if ((1 - cut[1]) * len >= 1) pieces.push([point(cut[1]), q]);
    return pieces;
  }
  function childWithRole(g, role) {
    for (var c = g.firstChild; c; c = c.nextSibling)
      if (isElement(c) && c.getAttribute("jqv-role") === role) return c;
    return null;
  }
  function eraseStripes(box) {
    var changes = [];
    shapes().forEach(function (n) {
      var agent = n.getAttribute("jqv-agent");
      if (agent === "freeStripe") {
        var painted = childWithRole(n, "visibleCore"), ends = painted && lineEnds(painted);
        var cut = ends && insideBox(ends[0], ends[1], box);
        if (!cut) return;
        var next = n.nextSibling;
        changes.push({ kind: "remove", parent: ed.layer, node: n, next: next });
        piecesOutside(ends, cut).forEach(function (piece) {
          var copy = freeStripe(piece[0], piece[1]), keep = copy.querySelector("[jqv-role=visibleCore]");
          ["stroke", "stroke-width", "stroke-dasharray"].forEach(function (k) {
            if (painted.hasAttribute(k)) keep.setAttribute(k, painted.getAttribute(k));
          });
          changes.push({ kind: "insert", parent: ed.layer, node: copy, next: next });
        });
      } else if (agent === "street") {
        Array.prototype.slice.call(n.childNodes).forEach(function (s) {
          if (!isElement(s) || s.getAttribute("jqv-agent") !== "stripe") return;
          var ends = s.localName === "line" ? lineEnds(s) : straightPathEnds(s);
          var cut = ends && insideBox(ends[0], ends[1], box);
          if (!cut) return;
          var next = s.nextSibling;
          changes.push({ kind: "remove", parent: n, node: s, next: next });
          piecesOutside(ends, cut).forEach(function (piece) {
            var copy = s.cloneNode(false);
            if (s.localName === "line") {
              ["x1", "y1", "x2", "y2"].forEach(function (k, i) { copy.setAttribute(k, String(round(piece[i >> 1][i & 1 ? "y" : "x"]))); });
            } else {
              copy.setAttribute("d", polylineData(piece));
            }
            changes.push({ kind: "insert", parent: n, node: copy, next: next });
          });
        });
      }
    });
    commit(changes);
  }

  // A text field over the new text box; Enter or leaving it places the text, Escape drops it.
  function askText(textNode, clientBox, shape, start) {
    var field = document.createElement("input");
    field.type = "text";
    if (start) field.value = start;
    field.className = "korrin-text-field";
    field.style.left = clientBox.x + "px";
    field.style.top = clientBox.y + "px";
    field.style.width = Math.max(clientBox.w, 60) + "px";
    document.body.appendChild(field);
    var done = false;
    function finish(keep) {
      if (done) return;
      done = true;
      var text = field.value;
      field.parentNode.removeChild(field);
      canvas.focus();
      if (!keep || !/\S/.test(text)) return;
      textNode.textContent = text;
      commit(insertChanges([shape || textNode], ed.layer, null));
      select([shape || textNode]);
    }
    field.addEventListener("keydown", function (e) {
      if (e.key === "Enter") { e.preventDefault(); finish(true); }
      else if (e.key === "Escape") { e.preventDefault(); finish(false); }
    });
    field.addEventListener("blur", function () { finish(true); });
    field.focus();
    field.select();
  }

  // ---- arranging ---------------------------------------------------------------------
  var ALIGNMENTS = ["align_Left", "align_Center", "align_Right", "align_Top", "align_Middle", "align_Bottom"];
  function isGroup(n) { return n.localName === "g" && n.namespaceURI === SVG_NS; }

  // A shape's extent in its layer's units, its own transform included.
  function layerBox(node) {
    var shown = ed.toDisplay.get(node), layer = layerShown();
    if (!shown || typeof shown.getBBox !== "function") return null;
    var b, m = shown.getScreenCTM(), lm = layer.getScreenCTM();
    try { b = shown.getBBox(); } catch (e) { return null; }
    if (!m || !lm) return null;
    var toLayer = lm.inverse().multiply(m), xs = [], ys = [];
    [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height], [b.x + b.width, b.y + b.height]].forEach(function (c) {
      var p = ed.display.createSVGPoint();
      p.x = c[0]; p.y = c[1];
      p = p.matrixTransform(toLayer);
      xs.push(p.x); ys.push(p.y);
    });
    var x0 = Math.min.apply(null, xs), y0 = Math.min.apply(null, ys);
    return { x: x0, y: y0, w: Math.max.apply(null, xs) - x0, h: Math.max.apply(null, ys) - y0 };
  }
  // The change that puts `outer` ahead of a shape's own transform.
  function prependTransform(n, outer) {
    var before = n.getAttribute("transform");
    return { kind: "attr", el: n, name: "transform", before: before, after: before ? outer + " " + before : outer };
  }
  function alignSelection(name) {
    var boxes = ed.selection.map(layerBox);
    if (boxes.some(function (b) { return !b; })) return;
    var left = Math.min.apply(null, boxes.map(function (b) { return b.x; }));
    var right = Math.max.apply(null, boxes.map(function (b) { return b.x + b.w; }));
    var top = Math.min.apply(null, boxes.map(function (b) { return b.y; }));
    var bottom = Math.max.apply(null, boxes.map(function (b) { return b.y + b.h; }));
    var changes = [];
    ed.selection.forEach(function (n, i) {
      var b = boxes[i], dx = 0, dy = 0;
      if (name === "align_Left") dx = left - b.x;
      else if (name === "align_Right") dx = right - (b.x + b.w);
      else if (name === "align_Center") dx = (left + right) / 2 - (b.x + b.w / 2);
      else if (name === "align_Top") dy = top - b.y;
      else if (name === "align_Bottom") dy = bottom - (b.y + b.h);
      else dy = (top + bottom) / 2 - (b.y + b.h / 2);
      dx = round(dx); dy = round(dy);
      if (dx !== 0 || dy !== 0) changes.push(prependTransform(n, "translate(" + dx + " " + dy + ")"));
    });
    commit(changes);
  }
  // Mirrored about the centre of each shape's own extent.
  function flipSelection(horizontal) {
    var changes = [];
    ed.selection.forEach(function (n) {
      var b = layerBox(n);
      if (!b) return;
      var m = horizontal ? "matrix(-1 0 0 1 " + round(2 * b.x + b.w) + " 0)"
                         : "matrix(1 0 0 -1 0 " + round(2 * b.y + b.h) + ")";
      changes.push(prependTransform(n, m));
    });
    commit(changes);
  }
  function groupSelection() {
    var nodes = inDocumentOrder(ed.selection);
    if (nodes.length < 2) return;
    var after = nodes[nodes.length - 1].nextSibling;
    while (after && nodes.indexOf(after) >= 0) after = after.nextSibling;
    var g = ed.doc.createElementNS(SVG_NS, "g");
    commit(removeChanges(nodes).concat(insertChanges(nodes, g, null), insertChanges([g], ed.layer, after)));
    select([g]);
  }
  // The group's transform and presentation go to each member, which takes its place.
  var GROUP_KEEPS = { id: 1, transform: 1, "class": 1 };
  function ungroupSelection() {
    var changes = [], freed = [];
    inDocumentOrder(ed.selection.filter(isGroup)).forEach(function (g) {
      var outer = g.getAttribute("transform");
      for (var c = g.firstChild; c; c = c.nextSibling) {
        if (!isElement(c)) continue;
        if (outer) changes.push(prependTransform(c, outer));
        for (var i = 0; i < g.attributes.length; ++i) {
          var a = g.attributes[i];
          if (!a.namespaceURI && !GROUP_KEEPS[a.localName] && !c.hasAttribute(a.localName))
            changes.push({ kind: "attr", el: c, name: a.localName, before: null, after: a.value });
        }
        changes.push({ kind: "remove", parent: g, node: c, next: c.nextSibling });
        changes.push({ kind: "insert", parent: ed.layer, node: c, next: g });
        freed.push(c);
      }
      changes.push({ kind: "remove", parent: ed.layer, node: g, next: g.nextSibling });
    });
    commit(changes);
    select(freed);
  }
  // The host copies the drawing to the clipboard as a picture through an export request.
  // A view's key copies the view's rectangle alone.
  function copyDrawing(key) {
    var size = diagramSize(), k = Number(key), rect = k > 0 ? viewRectOf(k) : null;
    var box = rect ? rect.split(" ").map(Number) : [0, 0, size.w, size.h];
    var request = { width: Math.round(box[2]), height: Math.round(box[3]), format: "image/png", includePrefix: true };
    if (rect) request.viewKey = k;
    post("onCopyDrawing", JSON.stringify(request));
  }

  // ---- a place: a prompt over the canvas (latitude, longitude, description); Return or
  // OK hands it on, Escape or Cancel leaves it ------------------------------------------
  // OK and Cancel buttons for a small form; Enter accepts, Escape closes, keys stay in the form.
  function addFormButtons(form, accept, close) {
    [["OK", accept], ["Cancel", close]].forEach(function (b) {
      var button = document.createElement("button");
      button.textContent = b[0];
      button.addEventListener("click", b[1]);
      form.appendChild(button);
    });
    form.addEventListener("keydown", function (e) {
      if (e.key === "Enter") { accept(); e.preventDefault(); }
      else if (e.key === "Escape") { close(); e.preventDefault(); }
      e.stopPropagation();
    });
  }

  function askPlace(place, onAccept) {
    if (document.getElementById("locationPrompt")) return;
    var box = document.createElement("div"), fields = {};
    box.id = "locationPrompt";
    box.setAttribute("role", "dialog");
    var known = place && typeof place === "object" ? place : {};
    [["latitude", "Latitude"], ["longitude", "Longitude"], ["description", "Description"]].forEach(function (f) {
      var label = document.createElement("label"), input = document.createElement("input");
      label.textContent = f[1];
      input.name = f[0];
      if (known[f[0]] !== undefined && known[f[0]] !== null) input.value = String(known[f[0]]);
      label.appendChild(input);
      box.appendChild(label);
      fields[f[0]] = input;
    });
    function close() { box.remove(); canvas.focus(); }
    function number(input, limit) {
      var text = input.value.trim(), v = Number(text);
      return text !== "" && isFinite(v) && Math.abs(v) <= limit ? v : null;
    }
    function accept() {
      var lat = number(fields.latitude, 90), lon = number(fields.longitude, 180);
      if (lat === null || lon === null) { box.classList.add("invalid"); return; }
      close();
      onAccept({ latitude: lat, longitude: lon, description: fields.description.value });
    }
    addFormButtons(box, accept, close);
    document.body.appendChild(box);
    fields.latitude.focus();
  }
  // The case's place, reported to the host.
  function requestDossekLocation() {
    askPlace(ed.location, function (place) { post("onDossekLocationSet", JSON.stringify(place)); });
  }

  // The text elements of the shapes given, those inside groups too.
  function textsOf(nodes) {
    var list = [];
    nodes.forEach(function (n) {
      if (n.localName === "text") list.push(n);
      else Array.prototype.push.apply(list, Array.prototype.slice.call(n.getElementsByTagNameNS(SVG_NS, "text")));
    });
    return list;
  }
  // Every selected text's size times the factor (at least 1 unit), in one step.
  function scaleTexts(factor) {
    commit(textsOf(ed.selection).map(function (t) {
      var before = t.getAttribute("font-size"), size = parseFloat(before);
      if (!(size > 0)) size = 16;
      return { kind: "attr", el: t, name: "font-size", before: before, after: String(Math.max(1, round(size * factor))) };
    }).filter(function (c) { return c.before !== c.after; }));
  }
  function selectInside(box) {
    select(shapes().filter(function (n) {
      var b = layerBox(n);
      return b && b.x >= box.x - 0.5 && b.y >= box.y - 0.5 && b.x + b.w <= box.x + box.w + 0.5 &&
             b.y + b.h <= box.y + box.h + 0.5;
    }));
  }
  // The diagram's box (its own units) fills the canvas, its top left corner at the canvas's.
  function zoomTo(box) {
    var w = canvas.clientWidth - 20, h = canvas.clientHeight - 20;
    if (w <= 0 || h <= 0) return;
    ed.zoom = Math.max(1 / 32, Math.min(32, Math.min(w / box.w, h / box.h)));
    render();
    var m = ed.display.getScreenCTM(), corner = ed.display.createSVGPoint(), shown = canvas.getBoundingClientRect();
    if (!m) return;
    corner.x = box.x; corner.y = box.y;
    corner = corner.matrixTransform(m);
    canvas.scrollLeft += corner.x - shown.left;
    canvas.scrollTop += corner.y - shown.top;
  }

  var commands = {
    requestDossekLocation: requestDossekLocation,
    group: function () { if (editable()) groupSelection(); },
    ungroup: function () { if (editable()) ungroupSelection(); },
    flipHorizontal: function () { if (editable()) flipSelection(true); },
    flipVertical: function () { if (editable()) flipSelection(false); },
    copyDrawing: copyDrawing,
    addView: function () { addView(); },
    // Draw View Rectangle and Resize: a drag on the canvas gives a new view, or the active
    // view its new rectangle.
    draw_view: function () { if (editable()) beginTool("draw_view"); },
    resizeView: function (key) { if (editable() && viewOf(key)) beginTool("resizeView"); },
    deleteView: deleteView,
    deleteActiveView: function (key) { var v = viewOf(key); if (v) deleteView(v.key); },
    renameView: renameView,
    activateView: activateView,
    setPrimaryView: setPrimaryView,
    abortCurrentDraw: endTool,
    undo: function () { if (editable()) undoStep(ed.undo, ed.redo, false); },
    redo: function () { if (editable()) undoStep(ed.redo, ed.undo, true); },
    "delete": function () { if (editable()) commit(removeChanges(ed.selection)); },
    selectAll: function () { if (ed.doc) select(shapes()); },
    copy: function () {
      if (!ed.selection.length) return;
      ed.clipboard = serializeShapes(ed.selection);
      post("clipboard-set-content", undefined, { type: "shapes", shapes: ed.clipboard });
      updateCommands();
    },
    cut: function () { if (editable() && ed.selection.length) { commands.copy(); commands["delete"](); } },
    paste: function () { if (editable()) post("clipboard-get-content", undefined, undefined, pasteAnswer); },
    bringToFront: function () {
      if (!editable()) return;
      var nodes = inDocumentOrder(ed.selection);
      commit(removeChanges(nodes).concat(insertChanges(nodes, ed.layer, null)));
    },
    sendToBack: function () {
      if (!editable()) return;
      var nodes = inDocumentOrder(ed.selection), first = ed.layer.firstChild;
      while (first && nodes.indexOf(first) >= 0) first = first.nextSibling;
      commit(removeChanges(nodes).concat(insertChanges(nodes, ed.layer, first)));
    },
    rotate: function (angle) { var a = Number(angle); if (editable() && isFinite(a)) rotateSelection(a); },
    rotateClockwise: function () { if (editable()) rotateSelection(90); },
    rotateCounterClockwise: function () { if (editable()) rotateSelection(-90); },
    // Select and Lasso Zoom: a dragged box selects the shapes wholly inside it, or is
    // zoomed to fill the canvas.
    draw_selectRectangle: function () { if (ed.doc) beginTool("draw_selectRectangle"); },
    draw_zoomToSelectRectangle: function () { if (ed.doc) beginTool("draw_zoomToSelectRectangle"); },
    textLarger: function () { if (editable()) scaleTexts(1.25); },
    textSmaller: function () { if (editable()) scaleTexts(0.8); },
    zoomIn: function () { ed.zoom = Math.min(ed.zoom * 1.25, 32); render(); },
    zoomOut: function () { ed.zoom = Math.max(ed.zoom / 1.25, 1 / 32); render(); },
    zoomToFit: function () {
      var size = diagramSize(), w = canvas.clientWidth - 20, h = canvas.clientHeight - 20;
      ed.zoom = w > 0 && h > 0 ? Math.min(w / size.w, h / size.h) : 1;
      render();
    },
    enableGrid: function (on) { ed.grid = on === true; canvas.classList.toggle("grid", ed.grid); },
    imageImport: importImage,
    throwTestException: function () { setTimeout(function () { throw new Error("test exception"); }, 0); }
  };
  Object.keys(DRAW_TOOLS).concat(Object.keys(CORNER_TOOLS), ["draw_stripeEraser"]).forEach(function (name) {
    commands[name] = function () { if (editable()) beginTool(name); };
  });
  ALIGNMENTS.forEach(function (name) {
    commands[name] = function () { if (editable() && ed.selection.length > 1) alignSelection(name); };
  });

  // ---- erasing, orientations, shape properties and saving -----------------------------
  // Erased in one step (undo brings the drawing back); the views stay. The host is then
  // asked for a new template.
  function eraseAndStartOver() {
    endTool();
    commit(removeChanges(shapes()));
    select([]);
    post("onSelectTemplate");
  }

  // Shapes drawn along a line lie on one side of it; stairs climb one way. Their next
  // orientation is the mirror image across that line, or the climb turned round, as a
  // matrix in the shape's own units.
  function nextOrientation(n) {
    var agent = n.getAttribute("jqv-agent");
    if (agent === "parkingStalls" || agent === "counterTop") {
      var core = childWithRole(n, "core"), ends = core ? lineEnds(core) : null;
      var d = ends ? direction(ends[0], ends[1]) : null;
      if (!d) return null;
      var a = d.ux * d.ux - d.uy * d.uy, b = 2 * d.ux * d.uy, p = ends[0];
      return [a, b, b, -a, p.x - (a * p.x + b * p.y), p.y - (b * p.x - a * p.y)];
    }
    if (agent === "stairs") {
      var box = n.getElementsByTagNameNS(SVG_NS, "rect")[0];
      var v = box ? ["x", "y", "width", "height"].map(function (k) { return Number(box.getAttribute(k)); }) : [];
      if (v.length !== 4 || !v.every(isFinite)) return null;
      return v[2] >= v[3] ? [-1, 0, 0, 1, 2 * v[0] + v[2], 0] : [1, 0, 0, -1, 0, 2 * v[1] + v[3]];
    }
    return null;
  }
  function changeOrientation() {
    commit(ed.selection.map(function (n) {
      var m = nextOrientation(n);
      if (!m) return null;
      // Six places: a mirror across a slanted line drifts visibly when cut to two.
      var exact = m.map(function (v) { return Math.round(v * 1e6) / 1e6; });
      var before = n.getAttribute("transform"), inner = "matrix(" + exact.join(" ") + ")";
      return { kind: "attr", el: n, name: "transform", before: before, after: before ? before + " " + inner : inner };
    }).filter(Boolean));
  }

  // The painted parts of a shape: the shape itself, or a group's drawn members (not the
  // lines that only serve selection).
  function paintedParts(n) {
    if (!isGroup(n)) return n.localName === "text" ? [] : [n];
    return Array.prototype.filter.call(n.getElementsByTagNameNS(SVG_NS, "*"), function (el) {
      return el.hasAttribute("stroke") && el.getAttribute("jqv-role") !== "core" && el.localName !== "text";
    });
  }
  function colourValue(text) {
    return /^#[0-9a-f]{6}$/i.test(text || "") ? text.toLowerCase() : "#000000";
  }
  // The selected shape's line colour and width, its fill (closed shapes) and its text,
  // changed in a form over the canvas; OK changes them in one step.
  function editProperties() {
    if (document.getElementById("propertiesForm") || ed.selection.length !== 1) return;
    var shape = ed.selection[0], parts = paintedParts(shape), texts = textsOf([shape]);
    var closed = parts.filter(function (el) { return el.hasAttribute("fill") && el.getAttribute("fill") !== "none"; });
    var form = document.createElement("div"), fields = {};
    form.id = "propertiesForm";
    form.setAttribute("role", "dialog");
    function field(name, caption, type, value) {
      var label = document.createElement("label"), input = document.createElement("input");
      label.textContent = caption;
      input.name = name;
      input.type = type;
      if (type === "checkbox") input.checked = value;
      else input.value = value;
      label.appendChild(input);
      form.appendChild(label);
      fields[name] = input;
    }
    if (parts.length) {
      field("stroke", "Line color", "color", colourValue(parts[0].getAttribute("stroke")));
      field("strokeWidth", "Line width", "number", parts[0].getAttribute("stroke-width") || "1");
    }
    if (closed.length) {
      field("fill", "Fill color", "color", colourValue(closed[0].getAttribute("fill")));
      field("filled", "Filled", "checkbox", closed[0].getAttribute("fill-opacity") !== "0");
    }
    if (texts.length === 1) field("text", "Text", "text", texts[0].textContent);
    function close() {
      form.remove();
      post("modal-dialog-end");
      updateCommands();
      canvas.focus();
    }
    function attr(el, name, value) { return { kind: "attr", el: el, name: name, before: el.getAttribute(name), after: value }; }
    function accept() {
      // A diagram loaded meanwhile leaves nothing to change.
      if (!ed.doc || !ed.doc.documentElement.contains(shape)) { close(); return; }
      var width = parts.length ? Number(fields.strokeWidth.value) : 1;
      if (!(width > 0 && width <= 1000)) { form.classList.add("invalid"); return; }
      var changes = [];
      parts.forEach(function (el) {
        changes.push(attr(el, "stroke", fields.stroke.value), attr(el, "stroke-width", String(round(width))));
      });
      closed.forEach(function (el) {
        changes.push(attr(el, "fill", fields.fill.value), attr(el, "fill-opacity", fields.filled.checked ? "1" : "0"));
      });
      if (fields.text) changes.push({ kind: "text", el: texts[0], before: texts[0].textContent, after: fields.text.value });
      close();
      commit(changes.filter(function (c) { return c.before !== c.after; }));
    }
    addFormButtons(form, accept, close);
    endTool();
    post("modal-dialog-begin");
    document.body.appendChild(form);
    updateCommands();
    var first = fields.strokeWidth || form.querySelector("input, button");
    first.focus();
    if (first.select) first.select();
  }

  function shapeCommandStates(can) {
    var one = can && ed.selection.length === 1 && !document.getElementById("propertiesForm");
    return {
      eraseAndStartOver: can && shapes().length > 0,
      changeOrientation: can && ed.selection.some(function (n) { return nextOrientation(n) !== null; }),
      editProperties: one, save: ed.doc !== null, saveas: ed.doc !== null
    };
  }
  Object.assign(commands, {
    eraseAndStartOver: function () { if (editable() && shapes().length) eraseAndStartOver(); },
    changeOrientation: function () { if (editable()) changeOrientation(); },
    editProperties: function () { if (editable()) editProperties(); },
    // The diagram as it stands goes into the case.
    save: function () { if (ed.doc) store(); },
    saveas: function () { if (ed.doc) store(); }
  });

  // ---- pointer input -----------------------------------------------------------------
  function shapeOfTarget(target) {
    var el = target;
    while (el && el !== ed.display) {
      var node = ed.toDoc.get(el);
      if (node && node.parentNode === ed.layer) return node;
      el = el.parentNode;
    }
    return null;
  }
  canvas.addEventListener("click", function (e) { e.preventDefault(); });
  canvas.addEventListener("dblclick", function (e) { if (ed.corners) { finishCorners(); e.preventDefault(); } });
  canvas.addEventListener("contextmenu", function (e) { if (ed.tool) e.preventDefault(); });
  canvas.addEventListener("mousedown", function (e) {
    if (e.button === 2 && ed.corners) { finishCorners(); e.preventDefault(); return; }
    if (e.button !== 0 || !ed.doc || !ed.display) return;
    canvas.focus();
    var p = layerPoint(e.clientX, e.clientY);
    if (ed.tool === "draw_view" || ed.tool === "resizeView") {
      ed.drag = { kind: "view", tool: ed.tool, x: p.x, y: p.y, clientX: e.clientX, clientY: e.clientY };
      e.preventDefault();
      return;
    }
    if (ed.tool && DRAW_TOOLS[ed.tool]) {
      ed.drag = { kind: "shape", tool: ed.tool, x: p.x, y: p.y, clientX: e.clientX, clientY: e.clientY };
      e.preventDefault();
      return;
    }
    if (ed.tool === "draw_selectRectangle" || ed.tool === "draw_zoomToSelectRectangle") {
      ed.drag = { kind: "band", tool: ed.tool, x: p.x, y: p.y, clientX: e.clientX, clientY: e.clientY };
      e.preventDefault();
      return;
    }
    if (ed.tool === "draw_stripeEraser") {
      ed.drag = { kind: "erase", x: p.x, y: p.y };
      e.preventDefault();
      return;
    }
    if (ed.tool && CORNER_TOOLS[ed.tool]) {
      if (!ed.corners) {
        ed.corners = { tool: ed.tool, points: [] };
        addCorner(p);
      }
      ed.drag = { kind: "corner" };
      e.preventDefault();
      return;
    }
    var hit = shapeOfTarget(e.target);
    if (!hit) { select([]); return; }
    if (e.shiftKey) {
      var at = ed.selection.indexOf(hit);
      select(at >= 0 ? ed.selection.filter(function (n) { return n !== hit; }) : ed.selection.concat([hit]));
    } else if (ed.selection.indexOf(hit) < 0) {
      select([hit]);
    }
    if (editable()) ed.drag = { kind: "move", x: p.x, y: p.y, dx: 0, dy: 0 };
    e.preventDefault();
  });
  // A shape being drawn, shown dashed in the layer's units inside the overlay.
  function showPreview(made) {
    var q = ed.overlay.getScreenCTM(), lm = layerShown().getScreenCTM();
    if (!made || !q || !lm) return;
    var m = q.inverse().multiply(lm), holder = document.createElementNS(SVG_NS, "g");
    holder.setAttribute("transform", "matrix(" + [m.a, m.b, m.c, m.d, m.e, m.f].join(" ") + ")");
    var shown = document.importNode(made, true);
    shown.setAttribute("fill", "none"); shown.setAttribute("stroke", "#555");
    shown.setAttribute("stroke-dasharray", "3 3"); shown.setAttribute("vector-effect", "non-scaling-stroke");
    holder.appendChild(shown);
    ed.overlay.appendChild(holder);
  }
  window.addEventListener("mousemove", function (e) {
    if (!ed.drag && !ed.corners) return;
    var p = layerPoint(e.clientX, e.clientY);
    if (ed.corners) {
      previewCorners(p);
    } else if (ed.drag.kind !== "move") {
      drawSelection();
      var made = DRAW_TOOLS[ed.drag.kind === "shape" ? ed.drag.tool : "draw_rect"](ed.drag, p);
      if (made && made.localName === "text") made = shapeElement("rect", boxToRect(boxOf(ed.drag, p)), false);
      showPreview(made);
    } else {
      ed.drag.dx = p.x - ed.drag.x;
      ed.drag.dy = p.y - ed.drag.y;
      ed.selection.forEach(function (n) {
        var shown = ed.toDisplay.get(n), before = n.getAttribute("transform");
        if (shown) shown.setAttribute("transform", "translate(" + ed.drag.dx + " " + ed.drag.dy + ")" + (before ? " " + before : ""));
      });
    }
  });
  function boxToRect(r) { return { x: r.x, y: r.y, width: r.w, height: r.h }; }
  window.addEventListener("mouseup", function (e) {
    var drag = ed.drag;
    if (!drag) return;
    ed.drag = null;
    var p = layerPoint(e.clientX, e.clientY);
    if (drag.kind === "corner") {
      if (!ed.corners) return;
      var first = ed.corners.points[0], closes = CORNER_TOOLS[ed.corners.tool].closes;
      // A click back on the first corner closes a closed shape.
      if (closes && ed.corners.points.length >= 3 && Math.abs(first.x - p.x) + Math.abs(first.y - p.y) < 6) finishCorners();
      else addCorner(p);
      return;
    }
    if (drag.kind === "band") {
      endTool();
      if (drag.tool === "draw_selectRectangle") {
        selectInside(boxOf(drag, p));
      } else {
        var zoomed = boxOf(diagramPoint(drag.clientX, drag.clientY), diagramPoint(e.clientX, e.clientY));
        if (zoomed.w >= 1 && zoomed.h >= 1) zoomTo(zoomed);
      }
      return;
    }
    if (drag.kind === "erase") {
      endTool();
      var band = boxOf(drag, p);
      if (band.w >= 1 || band.h >= 1) eraseStripes(band);
      return;
    }
    if (drag.kind === "view") {
      endTool();
      var a = diagramPoint(drag.clientX, drag.clientY), b = diagramPoint(e.clientX, e.clientY), box = boxOf(a, b);
      if (box.w < 1 || box.h < 1) return;
      var rect = { left: box.x, top: box.y, width: box.w, height: box.h };
      var view = drag.tool === "resizeView" ? viewOf() : null;
      if (drag.tool === "draw_view") addView(rect);
      else if (view) { view.viewRect = rect; writeViews(); postViews("onViewStateChanged", view.key); }
      return;
    }
    if (drag.kind === "shape") {
      var made = DRAW_TOOLS[drag.tool](drag, p);
      endTool();
      if (!made) return;
      if (made.localName === "text") {
        askText(made, boxOf({ x: drag.clientX, y: drag.clientY }, { x: e.clientX, y: e.clientY }));
        return;
      }
      if (made.getAttribute("jqv-agent") === "callout") {
        askText(made.getElementsByTagNameNS(SVG_NS, "text")[0], { x: e.clientX, y: e.clientY - 10, w: 120, h: 0 },
                made, NEW_NOTE);
        return;
      }
      commit(insertChanges([made], ed.layer, null));
      select([made]);
    } else if (drag.dx !== 0 || drag.dy !== 0) {
      commit(ed.selection.map(function (n) {
        var before = n.getAttribute("transform");
        var move = "translate(" + round(drag.dx) + " " + round(drag.dy) + ")";
        return { kind: "attr", el: n, name: "transform", before: before, after: before ? move + " " + before : move };
      }));
    }
  });
  // After the release's own work: the host holds keys typed meanwhile until it hears this.
  window.addEventListener("mouseup", function () { post("onPointerReleased"); });
  // Each key the page takes, in its own dispatch first: the host holds commands of the
  // page's drawing (print, export) until the keys before them have reached it.
  window.addEventListener("keydown", function () { post("onKeyHandled"); }, true);
  document.addEventListener("keydown", function (e) {
    var t = e.target && e.target.tagName;
    if (t === "INPUT" || t === "TEXTAREA") return;
    if (ed.corners && (e.key === "Enter" || e.key === "Escape")) {
      if (e.key === "Enter") finishCorners();
      else takeCornerBack();
      e.preventDefault();
    } else if (e.key === "Escape" && ed.tool) { endTool(); e.preventDefault(); }
    else if (e.key === "Delete" && ed.selection.length) { commands["delete"](); e.preventDefault(); }
  });
  document.getElementById("toolbar").addEventListener("click", function (e) {
    var name = e.target && e.target.getAttribute && e.target.getAttribute("data-command");
    if (name && commands[name]) commands[name]();
  });
  // ---- files dropped on the diagram go to the host, which knows their full paths and
  // opens, loads or attaches them; a name the browser withholds is sent empty -----------
  function droppedTypes(e) { return e.dataTransfer ? Array.prototype.slice.call(e.dataTransfer.types) : []; }
  canvas.addEventListener("dragover", function (e) {
    var types = droppedTypes(e);
    if (editable() && (types.indexOf("Files") >= 0 || types.indexOf("text/uri-list") >= 0)) {
      e.preventDefault();
      e.dataTransfer.dropEffect = "copy";
    }
  });
  canvas.addEventListener("drop", function (e) {
    e.preventDefault();
    if (!editable() || !e.dataTransfer) return;
    var names = Array.prototype.map.call(e.dataTransfer.files, function (f) { return String(f.name || ""); });
    if (!names.length) {
      names = (e.dataTransfer.getData("text/uri-list") || "").split(/\r?\n/).filter(function (u) {
        return u && u.charAt(0) !== "#";
      }).map(function (u) {
        try { return decodeURIComponent(u.replace(/[?#].*$/, "").replace(/^.*\//, "")); } catch (err) { return ""; }
      });
    }
    if (!names.length && droppedTypes(e).length) names = [""];
    if (names.length)
      post("onDropOnCanvas", JSON.stringify({ filenames: names, clientX: Math.round(e.clientX),
                                               clientY: Math.round(e.clientY) }));
  });
  // Nothing in the page navigates.
  document.addEventListener("click", function (e) {
    for (var el = e.target; el; el = el.parentNode)
      if (el.localName === "a") { e.preventDefault(); return; }
  }, true);

  // ---- views: named rectangles of the diagram, kept as JSON in its own metadata --------
  var VIEWS_ID = "korrinViews";
  function viewsElement(create) {
    var root = ed.doc.documentElement;
    for (var c = root.firstChild; c; c = c.nextSibling)
      if (isElement(c) && c.localName === "metadata" && c.getAttribute("id") === VIEWS_ID) return c;
    if (!create) return null;
    var el = ed.doc.createElementNS(SVG_NS, "metadata");
    el.setAttribute("id", VIEWS_ID);
    root.insertBefore(el, root.firstChild);
    return el;
  }
  function readViews() {
    var el = viewsElement(false), list = [];
    try { list = el ? JSON.parse(el.textContent) : []; } catch (e) { list = []; }
    ed.views = Array.isArray(list) ? list.filter(function (v) {
      return v && typeof v === "object" && typeof v.key === "number";
    }) : [];
    ed.activeView = 0;
  }
  function writeViews() {
    if (ed.views.length) viewsElement(true).textContent = JSON.stringify(ed.views);
    else if (viewsElement(false)) ed.doc.documentElement.removeChild(viewsElement(false));
    post("onDiagramStateChange", undefined, true);
  }
  function postViews(action, key) {
    post(action, key, ed.views.map(function (v) {
      var copy = JSON.parse(JSON.stringify(v));
      copy.isActive = v.key === ed.activeView;
      return copy;
    }));
  }
  // The part of the diagram the canvas shows, in the diagram's units.
  function visibleRect() {
    var m = ed.display.getScreenCTM(), box = canvas.getBoundingClientRect(), size = diagramSize();
    if (!m) return null;
    var inv = m.inverse(), p = ed.display.createSVGPoint(), q = ed.display.createSVGPoint();
    p.x = box.left; p.y = box.top; q.x = box.right; q.y = box.bottom;
    p = p.matrixTransform(inv); q = q.matrixTransform(inv);
    var vb = (ed.display.getAttribute("viewBox") || "").trim().split(/[\s,]+/).map(Number);
    var x0 = vb.length === 4 ? vb[0] : 0, y0 = vb.length === 4 ? vb[1] : 0;
    var left = Math.max(p.x, x0), top = Math.max(p.y, y0);
    var right = Math.min(q.x, x0 + size.w), bottom = Math.min(q.y, y0 + size.h);
    return right > left && bottom > top ? { left: left, top: top, width: right - left, height: bottom - top } : null;
  }
  // A view of the part the canvas shows, or of the rectangle given (diagram units).
  function addView(given) {
    var rect = editable() ? (given && given.width ? given : visibleRect()) : null;
    if (!rect) return;
    var key = 1;
    ed.views.forEach(function (v) { key = Math.max(key, v.key + 1); });
    ed.views.push({ key: key, viewRect: rect, name: "View " + key, description: "", legend: "",
                    isPrimary: ed.views.length === 0, isExcluded: false, suppressMap: false });
    ed.activeView = key;
    writeViews();
    postViews("onViewAdded", key);
    updateCommands();
  }
  function deleteView(key) {
    var k = Number(key), before = ed.views.length;
    ed.views = ed.views.filter(function (v) { return v.key !== k; });
    if (ed.views.length === before) return;
    if (ed.activeView === k) ed.activeView = 0;
    writeViews();
    postViews("onViewDeleted", k);
    updateCommands();
  }
  // The view's key as the host sends it (its active view), else the page's active view.
  function viewOf(key) {
    var k = key !== undefined && key !== null && key !== "" ? Number(key) : ed.activeView;
    return ed.views.filter(function (v) { return v.key === k; })[0] || null;
  }
  // Rename: a field over the canvas; Enter keeps a new name, Escape leaves it.
  function renameView(key) {
    var view = viewOf(key);
    if (!view || !editable() || document.getElementById("viewName")) return;
    var field = document.createElement("input");
    field.id = "viewName";
    field.className = "korrin-text-field";
    field.style.left = "16px";
    field.style.top = "16px";
    field.value = view.name || "";
    field.addEventListener("keydown", function (e) {
      if (e.key !== "Enter" && e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      var name = field.value.trim();
      field.parentNode.removeChild(field);
      canvas.focus();
      if (e.key === "Enter" && name && name !== view.name) {
        view.name = name;
        writeViews();
        postViews("onViewStateChanged", view.key);
      }
    });
    document.body.appendChild(field);
    field.focus();
    field.select();
  }
  // One view is the primary one: the old primary hears of it first, then the new. Key 0
  // makes the whole diagram primary: no view is.
  function setPrimaryView(key) {
    var k = Number(key);
    if (k !== 0 && !ed.views.some(function (v) { return v.key === k; })) return;
    var old = ed.views.filter(function (v) { return v.isPrimary && v.key !== k; });
    if (k === 0 && !old.length) return;
    ed.views.forEach(function (v) { v.isPrimary = v.key === k; });
    writeViews();
    old.forEach(function (v) { postViews("onViewStateChanged", v.key); });
    if (k !== 0) postViews("onViewStateChanged", k);
  }
  function activateView(key) {
    var k = Number(key), old = ed.activeView;
    if (k !== 0 && !ed.views.some(function (v) { return v.key === k; })) return;
    ed.activeView = k;
    // The whole diagram (0) is no view of its own: the view left behind reports the change.
    postViews("onViewStateChanged", k !== 0 ? k : old);
    updateCommands();
  }

  // ---- loading and storing -----------------------------------------------------------
  function load(text) {
    endTool();
    ed.undo = []; ed.redo = []; ed.selection = [];
    ed.rawText = null;
    var doc = typeof text === "string" && text.length ? parseDiagram(text) : parseDiagram(EMPTY_DIAGRAM);
    if (!doc) {
      // Kept as it came: a save stores it back unchanged, and nothing edits it.
      ed.rawText = text;
      reportException(new Error("The diagram could not be read"), true);
      doc = parseDiagram(EMPTY_DIAGRAM);
    }
    ed.doc = doc;
    ed.layer = findLayer(doc);
    readViews();
    render();
    updateCommands();
  }
  function storedText() {
    if (ed.rawText !== null) return ed.rawText;
    return ed.doc ? new XMLSerializer().serializeToString(ed.doc.documentElement) : "";
  }
  // A template is stored without its views.
  function store(opts) {
    var views = opts && opts.includeViews === false && ed.rawText === null ? viewsElement(false) : null;
    if (!views) { post("store", undefined, storedText()); return; }
    var next = views.nextSibling, parent = views.parentNode;
    parent.removeChild(views);
    try { post("store", undefined, storedText()); } finally { parent.insertBefore(views, next); }
  }

  // The shown copy as a standalone picture (for export).
  function pictureText(width, height, viewBox) {
    var copy = ed.display.cloneNode(true);
    var overlay = copy.querySelector(".korrin-overlay");
    if (overlay) overlay.parentNode.removeChild(overlay);
    if (viewBox) copy.setAttribute("viewBox", viewBox);
    copy.setAttribute("width", String(width));
    copy.setAttribute("height", String(height));
    copy.setAttribute("xmlns", SVG_NS);
    copy.setAttribute("xmlns:xlink", XLINK_NS);
    return new XMLSerializer().serializeToString(copy);
  }
  function exportImage(opts) {
    opts = opts && typeof opts === "object" ? opts : {};
    var viewBox = Number(opts.viewKey) > 0 ? viewRectOf(Number(opts.viewKey)) : null;
    var size = diagramSize();
    if (viewBox) size = { w: Number(viewBox.split(" ")[2]), h: Number(viewBox.split(" ")[3]) };
    var w = Math.round(Number(opts.width)) > 0 ? Math.round(Number(opts.width)) : Math.round(size.w);
    var h = Math.round(Number(opts.height)) > 0 ? Math.round(Number(opts.height)) : Math.round(size.h);
    var margin = Math.max(0, Math.round(Number(opts.margin)) || 0);
    var img = new Image();
    var answered = false;
    function fail(e) {
      if (answered) return;
      answered = true;
      reportException(e, false);
    }
    img.onload = function () {
      if (answered) return;
      try {
        var c = document.createElement("canvas");
        c.width = w + 2 * margin; c.height = h + 2 * margin;
        var g = c.getContext("2d");
        g.fillStyle = "#ffffff";
        g.fillRect(0, 0, c.width, c.height);
        g.drawImage(img, margin, margin, w, h);
        var format = opts.format === "image/jpeg" ? "image/jpeg" : "image/png";
        var value = c.toDataURL(format, options.scaledJPEGImageQuality);
        answered = true;
        post("export", JSON.stringify({ width: c.width, height: c.height, format: format }),
             opts.includePrefix === false ? value.substring(value.indexOf(",") + 1) : value);
      } catch (e) { fail(e); }
    };
    img.onerror = function () { fail(new Error("The diagram could not be drawn")); };
    img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(pictureText(w, h, viewBox));
  }

  // ---- printing: a copy of the drawing, or of a view's rectangle, fitted to the page --
  var printArea = document.createElement("div");
  printArea.id = "printArea";
  document.body.appendChild(printArea);
  function viewRectOf(key) {
    var views = ed.views || [];
    for (var i = 0; i < views.length; ++i) {
      var r = views[i].viewRect;
      if (views[i].key === key && r && r.width > 0 && r.height > 0)
        return [r.left, r.top, r.width, r.height].join(" ");
    }
    return null;
  }
  function printDrawing(viewBox) {
    var copy = ed.display.cloneNode(true);
    var overlay = copy.querySelector(".korrin-overlay");
    if (overlay) overlay.parentNode.removeChild(overlay);
    copy.removeAttribute("width");
    copy.removeAttribute("height");
    if (viewBox) copy.setAttribute("viewBox", viewBox);
    copy.setAttribute("preserveAspectRatio", "xMidYMin meet");
    printArea.textContent = "";
    printArea.appendChild(copy);
    window.print();
  }

  function guarded(f) {
    return function () {
      try { return f.apply(null, arguments); } catch (e) { reportException(e, false); }
    };
  }

  var loadedListeners = [];
  window.korrin = { cef: {
    loadDiagram: guarded(function (arg) {
      load(arg && typeof arg.diagram === "string" ? arg.diagram : "");
      post("loadComplete");
      loadedListeners.forEach(function (f) { f(); });
    }),
    storeDiagram: guarded(function (opts) { store(opts); }),
    setAvailableAttachmentsAndStore: guarded(function (list) { ed.attachments = list; store(); }),
    setAvailableEvidenceAndStore: guarded(function (list) { ed.evidence = list; store(); }),
    setAvailableAttachments: guarded(function (list) { ed.attachments = list; }),
    setAvailableEvidence: guarded(function (list) { ed.evidence = list; }),
    addAttachment: guarded(function (item) { (ed.addedAttachments = ed.addedAttachments || []).push(item); }),
    setProperties: guarded(function (p) { ed.properties = p; }),
    setPreferences: guarded(function (p) { ed.preferences = p; }),
    setLocation: guarded(function (l) { ed.location = l; }),
    exportImage: guarded(exportImage),
    clipboardContentChanged: guarded(function (has) { ed.hostClipboard = has === true; updateCommands(); }),
    printDiagram: guarded(function () { printDrawing(null); }),
    printView: guarded(function (opts) {
      printDrawing(opts && typeof opts === "object" ? viewRectOf(opts.viewKey) : null);
    }),
    viewSupressMap: guarded(function () {}),
    executeCommand: guarded(function (name) {
      var f = typeof name === "string" && Object.prototype.hasOwnProperty.call(commands, name) ? commands[name] : null;
      if (f) f.apply(null, Array.prototype.slice.call(arguments, 1));
    })
  } };

  // What the page's other scripts build on.
  window.korrin.options = options;
  window.korrin.page = {
    canvas: canvas, commands: commands, post: post, guarded: guarded, commit: commit,
    editable: editable, readOnly: function () { return ed.readOnly; }, doc: function () { return ed.doc; },
    location: function () {
      var l = ed.location;
      return l && typeof l === "object" && isFinite(l.latitude) && isFinite(l.longitude) ? l : null;
    },
    parseDiagram: parseDiagram, findLayer: findLayer, pasteShapes: pasteShapes, layerPoint: layerPoint,
    askPlace: askPlace, onLoaded: function (f) { loadedListeners.push(f); },
    views: function () { return ed.views; }, activeView: function () { return ed.activeView; },
    writeViews: writeViews, postViews: postViews
  };

  if (options.showToolbar === true) {
    document.getElementById("toolbar").hidden = false;
    document.body.classList.add("toolbar");
  }
  load("");
  if (optionsError) reportException(optionsError, true);
  // Ready once the page's other scripts have run.
  function ready() { post(typeof options.ready === "string" && options.ready ? options.ready : "onEditorReady"); }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ready);
  else ready();
})();
