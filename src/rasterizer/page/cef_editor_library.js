// The editor page's template browser, the diagram's own place and the symbols of files
// dropped on the diagram. Runs after cef_editor.js, through the page object it exposes.
"use strict";
(function () {
  var korrin = window.korrin, page = korrin && korrin.page;
  if (!page) return;
  var SVG_NS = "http://www.w3.org/2000/svg";
  var TEMPLATES = "no-server/templates/";

  function fetchText(url, done) {
    fetch(url).then(function (r) { return r.ok ? r.text() : ""; })
      .then(done, function () { done(""); });
  }
  function parseList(text) {
    try { var v = JSON.parse(text); return Array.isArray(v) ? v : []; } catch (e) { return []; }
  }
  function element(tag, className, text) {
    var el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  // ---- the template browser: groups, a search, the library's templates; a template
  // picked goes into the diagram as one step, selected --------------------------------
  var NEAR = "\u0001near";
  var browser = element("div"), tab = element("button");
  tab.appendChild(element("span", "", "Templates"));
  browser.id = "templateBrowser";
  browser.hidden = true;
  tab.id = "templateTab";
  tab.title = "Templates";
  var search = element("input"), groups = element("select"), list = element("ul"), close = element("button", "", "\u00d7");
  search.type = "search";
  search.placeholder = "Search";
  close.className = "close";
  close.title = "Close";
  var head = element("div", "head");
  head.appendChild(search);
  head.appendChild(close);
  browser.appendChild(head);
  // A drawing of an older document file, converted by the host.
  var fromFile = element("button", "from-file", "From File\u2026"), picker = element("input");
  picker.type = "file";
  picker.hidden = true;
  browser.appendChild(fromFile);
  browser.appendChild(picker);
  browser.appendChild(groups);
  browser.appendChild(list);
  document.body.appendChild(browser);
  document.body.appendChild(tab);

  var listed = 0;  // answers to older requests are dropped
  function listUrl() {
    var g = groups.value, s = search.value.trim();
    var loc = page.location();
    var url = g === NEAR && loc ? TEMPLATES + "location?latitude=" + Number(loc.latitude).toFixed(6) +
                                  "&longitude=" + Number(loc.longitude).toFixed(6)
            : g && g !== NEAR ? TEMPLATES + "group/" + encodeURIComponent(g) : TEMPLATES + "allgroups";
    if (s) url += (url.indexOf("?") < 0 ? "?s=" : "&s=") + encodeURIComponent(s);
    return url;
  }
  var retry = null;
  function showTemplates() {
    var ticket = ++listed;
    clearTimeout(retry);
    fetchText(listUrl(), function (text) {
      if (ticket !== listed) return;
      list.textContent = "";
      // The library may still be reading its folders: an open, empty list asks again.
      if (!parseList(text).length && !browser.hidden) retry = setTimeout(showGroups, 1000);
      var actions = korrin.options.templateActions;
      parseList(text).forEach(function (t) {
        if (!t || typeof t !== "object" || t.templateId === undefined) return;
        var item = element("li"), name = element("button", "template-name", String(t.name || ""));
        name.title = String(t.description || "");
        name.addEventListener("click", function () { insertTemplate(String(t.templateId)); });
        item.appendChild(name);
        if (actions && typeof actions === "object" && !page.readOnly()) {
          [["actionEdit", "onTemplateActionEditDiagram"], ["actionProperties", "onTemplateActionEditProperties"],
           ["actionDelete", "onTemplateActionDelete"]].forEach(function (a) {
            if (typeof actions[a[0]] !== "string") return;
            var b = element("button", "template-action", actions[a[0]]);
            b.addEventListener("click", function () { page.post(a[1], undefined, String(t.templateId)); });
            item.appendChild(b);
          });
        }
        list.appendChild(item);
      });
    });
  }
  function showGroups() {
    fetchText(TEMPLATES + "groups", function (text) {
      var chosen = groups.value;
      groups.textContent = "";
      var all = element("option", "", "All templates");
      all.value = "";
      groups.appendChild(all);
      if (page.location()) {
        var near = element("option", "", "Near this place");
        near.value = NEAR;
        groups.appendChild(near);
      }
      parseList(text).forEach(function (g) {
        if (typeof g !== "string") return;
        var o = element("option", "", g);
        o.value = g;
        groups.appendChild(o);
      });
      groups.value = chosen;
      if (groups.selectedIndex < 0) groups.value = "";
      showTemplates();
    });
  }
  // The drawing of a template: its layer's shapes, without its metadata.
  function templateShapes(text) {
    var doc = page.parseDiagram(text);
    if (!doc) return [];
    var layer = page.findLayer(doc), s = new XMLSerializer(), out = [];
    for (var c = layer.firstChild; c; c = c.nextSibling)
      if (c.nodeType === 1 && !(c.namespaceURI === SVG_NS && (c.localName === "metadata" || c.localName === "title")))
        out.push(s.serializeToString(c));
    return out;
  }
  function insertTemplate(id) {
    fetchText(TEMPLATES + "template/" + encodeURIComponent(id), function (text) {
      var shapes = text ? templateShapes(text) : [];
      if (!shapes.length || !page.editable()) return;
      page.pasteShapes(shapes);
      page.post("onSelectTemplate");
    });
  }
  function insertConverted(file) {
    var reader = new FileReader();
    reader.onload = function () {
      if (typeof reader.result !== "string" || !page.editable()) return;
      page.post("convert-legacy-diagram", undefined, reader.result, function (svg) {
        var shapes = svg ? templateShapes(svg) : [];
        if (shapes.length && page.editable()) page.pasteShapes(shapes);
      });
    };
    reader.readAsDataURL(file);
  }
  fromFile.addEventListener("click", function () { if (page.editable()) picker.click(); });
  picker.addEventListener("change", function () {
    if (picker.files && picker.files.length) insertConverted(picker.files[0]);
    picker.value = "";
  });
  function openBrowser(open) {
    browser.hidden = !open;
    tab.hidden = open;
    if (open) { showGroups(); search.focus(); }
  }
  tab.addEventListener("click", function () { openBrowser(true); });
  close.addEventListener("click", function () { openBrowser(false); page.canvas.focus(); });
  groups.addEventListener("change", showTemplates);
  search.addEventListener("input", showTemplates);
  browser.addEventListener("keydown", function (e) {
    if (e.key === "Escape") { openBrowser(false); page.canvas.focus(); e.preventDefault(); }
  });
  page.commands.refreshTemplateManager = function () { if (!browser.hidden) showGroups(); };

  // ---- the diagram's own place, kept in its metadata ---------------------------------
  // The diagram's metadata element of that id, or null.
  function metadataElement(id) {
    var doc = page.doc();
    if (!doc) return null;
    var all = doc.documentElement.getElementsByTagNameNS(SVG_NS, "metadata");
    for (var i = 0; i < all.length; ++i)
      if (all[i].getAttribute("id") === id) return all[i];
    return null;
  }
  page.metadataElement = metadataElement;
  var PLACE_ID = "korrinLocation";
  function placeElement() { return metadataElement(PLACE_ID); }
  function storedPlace() {
    var el = placeElement();
    if (!el) return null;
    try {
      var v = JSON.parse(el.textContent);
      return v && typeof v === "object" && isFinite(v.latitude) && isFinite(v.longitude) ? v : null;
    } catch (e) { return null; }
  }
  // The place as one undoable step: a new metadata element, or the old one's text.
  function setStoredPlace(place) {
    var doc = page.doc(), el = placeElement();
    if (!doc || !page.editable()) return;
    if (!place) {
      if (el) page.commit([{ kind: "remove", parent: el.parentNode, node: el, next: el.nextSibling }]);
      return;
    }
    var text = JSON.stringify({ latitude: place.latitude, longitude: place.longitude,
                                description: String(place.description || "") });
    var fresh = doc.createElementNS(SVG_NS, "metadata");
    fresh.setAttribute("id", PLACE_ID);
    fresh.textContent = text;
    var root = doc.documentElement;
    page.commit(el ? [{ kind: "remove", parent: el.parentNode, node: el, next: el.nextSibling },
                      { kind: "insert", parent: el.parentNode, node: fresh, next: el.nextSibling }]
                   : [{ kind: "insert", parent: root, node: fresh, next: root.firstChild }]);
  }
  function reportPlace() {
    var p = storedPlace();
    page.post("onMapLocationSet", p ? JSON.stringify(p) : "");
  }
  page.commands.requestLocation = function () {
    if (!page.editable()) return;
    page.askPlace(storedPlace() || page.location(), function (place) {
      setStoredPlace(place);
      reportPlace();
    });
  };
  // Without an argument the diagram's place goes.
  var takeLocation = korrin.cef.setLocation;
  korrin.cef.setLocation = page.guarded(function (l) {
    if (l === undefined || l === null || l === "") {
      if (placeElement()) { setStoredPlace(null); reportPlace(); }
      return;
    }
    takeLocation(l);
  });
  page.onLoaded(function () { if (placeElement()) reportPlace(); });

  // ---- a file dropped on the diagram and added to the case: its symbol at the drop ----
  var GLYPHS = {
    addImageAttachmentSymbol: ["image", '<circle cx="0" cy="2" r="8" fill="none" stroke="#1f4e9c" stroke-width="2"/>' +
                               '<rect x="-12" y="-12" width="8" height="4" fill="#1f4e9c"/>'],
    addVideoAttachmentSymbol: ["video", '<path d="M-6,-8 L9,0 L-6,8 Z" fill="#1f4e9c"/>'],
    addDocumentAttachmentSymbol: ["document", '<path d="M-8,-9 H8 M-8,-3 H8 M-8,3 H8 M-8,9 H2" stroke="#1f4e9c" ' +
                                  'stroke-width="2" fill="none"/>']
  };
  var addAttachment = korrin.cef.addAttachment;
  korrin.cef.addAttachment = page.guarded(function (item) {
    addAttachment(item);
    var glyph = item && typeof item === "object" ? GLYPHS[item.command] : null;
    if (!glyph || item.id === undefined || !page.editable()) return;
    var drop = item.dropPt && typeof item.dropPt === "object" ? item.dropPt : {};
    var at = page.layerPoint(Number(drop.x) || 0, Number(drop.y) || 0);
    var g = '<g xmlns="' + SVG_NS + '" class="korrin-attachment" data-attachment-id="' +
            String(item.id).replace(/[&<>"]/g, function (c) { return "&#" + c.charCodeAt(0) + ";"; }) +
            '" data-attachment-kind="' + glyph[0] + '" transform="translate(' + Math.round(at.x) + " " +
            Math.round(at.y) + ')"><rect x="-16" y="-16" width="32" height="32" rx="4" fill="#ffffff" ' +
            'stroke="#1f4e9c" stroke-width="2"/>' + glyph[1] + "</g>";
    page.pasteShapes([g]);
  });
})();
