/* Shows the picture of a link with class "fb" over the page instead of
   leaving it. Links that share a "rel" value form a set: the arrows, the arrow
   keys and a click on the picture step through it; Esc, the cross or a click
   beside the picture close the overlay. Without scripts the links simply open
   the pictures. */
(function () {
  "use strict";

  var shade = null, picture, caption, count, set = [], index = 0;

  function make(tag, id, parent) {
    var element = document.createElement(tag);
    if (id) { element.id = id; }
    if (parent) { parent.appendChild(element); }
    return element;
  }

  function button(id, text, title, action) {
    var element = make("button", id, shade);
    element.className = "lb-button";
    element.type = "button";
    element.title = title;
    element.appendChild(document.createTextNode(text));
    element.onclick = function (event) { event.stopPropagation(); action(); };
    return element;
  }

  function build() {
    shade = make("div", "lb-shade", document.body);
    var frame = make("div", "lb-frame", shade);
    picture = make("img", null, frame);
    picture.alt = "";
    caption = make("div", "lb-caption", frame);
    count = make("div", "lb-count", frame);
    button("lb-prev", "\u2039", "\u041d\u0430\u0437\u0430\u0434", function () { step(-1); });
    button("lb-next", "\u203a", "\u0414\u0430\u043b\u0435\u0435", function () { step(1); });
    button("lb-close", "\u00d7", "\u0417\u0430\u043a\u0440\u044b\u0442\u044c", close);
    picture.onclick = function (event) { event.stopPropagation(); step(1); };
    shade.onclick = close;
  }

  function show() {
    var link = set[index];
    picture.src = link.href;
    caption.textContent = link.title || "";
    count.textContent = set.length > 1 ? (index + 1) + " / " + set.length : "";
    shade.style.display = "";
  }

  function step(delta) {
    index = (index + delta + set.length) % set.length;
    show();
  }

  function close() {
    if (shade) { shade.style.display = "none"; picture.removeAttribute("src"); }
  }

  function isOpen() { return shade && shade.style.display !== "none"; }

  function open(link) {
    var group = link.getAttribute("rel"), links = document.getElementsByTagName("a"), i;
    set = [];
    for (i = 0; i < links.length; i++) {
      if (/(^|\s)fb(\s|$)/.test(links[i].className) && links[i].getAttribute("rel") === group) { set.push(links[i]); }
    }
    index = Math.max(0, set.indexOf(link));
    if (!shade) { build(); }
    show();
  }

  document.addEventListener("click", function (event) {
    var link = event.target;
    while (link && link.tagName !== "A") { link = link.parentNode; }
    if (!link || !/(^|\s)fb(\s|$)/.test(link.className) || event.ctrlKey || event.shiftKey || event.metaKey || event.button !== 0) { return; }
    event.preventDefault();
    open(link);
  });

  document.addEventListener("keydown", function (event) {
    if (!isOpen()) { return; }
    if (event.key === "Escape" || event.keyCode === 27) { close(); }
    else if (event.key === "ArrowLeft" || event.keyCode === 37) { step(-1); }
    else if (event.key === "ArrowRight" || event.keyCode === 39) { step(1); }
    else { return; }
    event.preventDefault();
  });
}());
