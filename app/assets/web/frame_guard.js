// Runs in every frame, iframes included, before the page's own scripts: no copying, cutting,
// dragging out or context menu anywhere in the exam. The page script binds the same
// listeners under the same flag, so a document gets them once.
(function () {
  try {
    if (window.__TALVEXOR_EVENTS_BOUND__) return;
    window.__TALVEXOR_EVENTS_BOUND__ = true;
    ['contextmenu', 'copy', 'cut', 'dragstart'].forEach(function (type) {
      window.addEventListener(type, function (e) { e.preventDefault(); }, true);
    });
  } catch (e) {}
})();
