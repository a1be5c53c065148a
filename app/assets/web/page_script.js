// Run in every exam page after each finished load. Makes the page easier to read, stops
// copying and the context menu, dims help and policy links, hides score links and keeps a
// draft of the answers in the page's local storage so they survive a reload. Safe to run
// again on the same document: the flags below keep listeners and the observer single.
(function () {
  try {
    var STYLE_ID = 'talvexor-exam-style';
    var DRAFT_PREFIX = 'talvexor_draft:';
    var doc = document;

    // 1. Style rules, once per document.
    try {
      if (!doc.getElementById(STYLE_ID)) {
        var style = doc.createElement('style');
        style.id = STYLE_ID;
        style.textContent = [
          'html, body {',
          '  -webkit-font-smoothing: antialiased !important;',
          '  text-rendering: optimizeLegibility !important;',
          '  overflow-x: hidden !important;',
          '}',
          'img, svg, canvas { max-width: 100% !important; height: auto !important; }',
          'body *:not(input):not(textarea):not(select):not(option):not(button)' +
            ':not([contenteditable="true"]):not([role="radio"]):not([role="checkbox"])' +
            ':not([role="button"]):not([role="option"]) {',
          '  -webkit-user-select: none !important;',
          '  user-select: none !important;',
          '  -webkit-touch-callout: none !important;',
          '}',
          'input, textarea, select, [contenteditable="true"] {',
          '  -webkit-user-select: text !important;',
          '  user-select: text !important;',
          '}',
          // The help and policy pages the navigation block list refuses.
          'a[href*="support.google.com"], a[href*="policies.google.com"],' +
            ' a[href*="about.google"], a[href*="workspace.google.com"],' +
            ' a[href*="support.microsoft.com"], a[href*="privacy.microsoft.com"],' +
            ' a[href*="go.microsoft.com/fwlink"] {',
          '  pointer-events: none !important;',
          '  opacity: 0.25 !important;',
          '  text-decoration: none !important;',
          '}',
          'a[href*="viewscore"], a[href*="viewanalytics"] {',
          '  display: none !important;',
          '  visibility: hidden !important;',
          '  pointer-events: none !important;',
          '}'
        ].join('\n');
        (doc.head || doc.documentElement).appendChild(style);
      }
    } catch (e) {}

    // 2. Blocking listeners, once per document. Pasting stays possible.
    try {
      if (!window.__TALVEXOR_EVENTS_BOUND__) {
        window.__TALVEXOR_EVENTS_BOUND__ = true;
        ['contextmenu', 'copy', 'cut', 'dragstart'].forEach(function (type) {
          doc.addEventListener(type, function (e) { e.preventDefault(); }, true);
        });
      }
    } catch (e) {}

    // 3. Helpers.
    function pagePath() {
      try { return (window.location && window.location.pathname) || ''; } catch (e) { return ''; }
    }

    function visibleText(el) {
      return String(el.innerText || el.textContent || '');
    }

    function clearFormDrafts() {
      try {
        var path = pagePath();
        var basePath = path.replace(/\/formResponse[\s\S]*$/i, '/viewform');
        var idMatch = /\/forms\/d\/(?:e\/)?([^\/]+)/i.exec(path);
        var formId = idMatch ? idMatch[1] : '';
        var keys = [];
        for (var i = 0; i < window.localStorage.length; i++) {
          var key = window.localStorage.key(i);
          if (!key || key.indexOf(DRAFT_PREFIX) !== 0) continue;
          if (key === DRAFT_PREFIX + path || key === DRAFT_PREFIX + basePath ||
              (formId && key.indexOf(formId) !== -1)) {
            keys.push(key);
          }
        }
        keys.forEach(function (key) { window.localStorage.removeItem(key); });
      } catch (e) {}
    }

    var CONFIRMATION_TEXTS = [
      'jawaban anda telah direkam',
      'tanggapan anda telah dicatat',
      'your response has been recorded',
      'terima kasih telah mengisi'
    ];

    function hasConfirmationText(text) {
      for (var i = 0; i < CONFIRMATION_TEXTS.length; i++) {
        if (text.indexOf(CONFIRMATION_TEXTS[i]) !== -1) return true;
      }
      return false;
    }

    function isConfirmationPage() {
      try {
        if (/\/formResponse\b/i.test(pagePath())) return true;
        if (!doc.body) return false;
        // Rendered text only: a question page may carry these phrases in its scripts. The
        // rendered text needs a fresh layout, so the raw text (a superset of it, with its
        // spaces folded) rules the page out first; it runs on every keystroke.
        if (!hasConfirmationText(doc.body.textContent.replace(/\u00ad/g, '').replace(/\s+/g, ' ')
            .toLowerCase())) {
          return false;
        }
        return hasConfirmationText(visibleText(doc.body).toLowerCase());
      } catch (e) {
        return false;
      }
    }

    var SCORE_LABELS = [/\blihat akurasi\b/, /\bview accuracy\b/, /\blihat skor\b/, /\bview score\b/];

    function isScoreLabel(text) {
      for (var i = 0; i < SCORE_LABELS.length; i++) {
        if (SCORE_LABELS[i].test(text)) return true;
      }
      return false;
    }

    function hideAccuracyAndCleanSubmitted() {
      try {
        doc.querySelectorAll('a[href*="viewscore"], a[href*="viewanalytics"]').forEach(function (a) {
          a.style.setProperty('display', 'none', 'important');
        });
        doc.querySelectorAll('a, button, [role="button"]').forEach(function (el) {
          if (isScoreLabel(visibleText(el).trim().toLowerCase())) {
            el.style.setProperty('display', 'none', 'important');
            el.style.setProperty('pointer-events', 'none', 'important');
          }
        });
        if (isConfirmationPage()) clearFormDrafts();
      } catch (e) {}
    }

    // 4. Once now, and 5. on every later change of the page.
    hideAccuracyAndCleanSubmitted();
    try {
      if (!window.__TALVEXOR_SUBMIT_OBSERVER__ && doc.body) {
        var observer = new MutationObserver(function () { hideAccuracyAndCleanSubmitted(); });
        window.__TALVEXOR_SUBMIT_OBSERVER__ = observer;
        observer.observe(doc.body, { childList: true, subtree: true });
      }
    } catch (e) {}

    // 6. Answer drafts, once per document.
    if (!window.__TALVEXOR_DRAFT_BOUND__) {
      window.__TALVEXOR_DRAFT_BOUND__ = true;
      var draftKey = DRAFT_PREFIX + pagePath();
      var TEXT_TYPES = ['text', 'email', 'number'];
      var SUBMIT_WORDS = ['kirim', 'submit', 'selesai', 'kumpulkan'];

      var textFields = function () {
        var out = [];
        doc.querySelectorAll('input, textarea').forEach(function (el) {
          if (el.tagName === 'TEXTAREA' || TEXT_TYPES.indexOf(el.type) !== -1) out.push(el);
        });
        return out;
      };
      var fieldKey = function (el, index) {
        return el.getAttribute('name') || el.getAttribute('aria-label') || 'idx_' + index;
      };
      var radioValue = function (el) {
        return el.getAttribute('data-value') || el.getAttribute('aria-label') || '';
      };

      // Through the element kind's own setter, so the page's scripts see a real change.
      var setValSilent = function (el, value) {
        var proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        var descriptor = Object.getOwnPropertyDescriptor(proto, 'value');
        if (descriptor && descriptor.set) descriptor.set.call(el, value); else el.value = value;
        el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
        el.dispatchEvent(new Event('change', { bubbles: true, composed: true }));
      };

      var restoring = false;
      // Until the stored draft has been brought back, a save keeps what it holds for the
      // fields not yet filled: a key typed early must not wipe the other answers.
      var restoreDone = false;
      var storedDraft = function () {
        try {
          var draft = JSON.parse(window.localStorage.getItem(draftKey) || 'null');
          return draft && typeof draft === 'object' ? draft : null;
        } catch (e) { return null; }
      };
      var saveDraft = function () {
        if (restoring) return;
        try {
          if (isConfirmationPage()) { clearFormDrafts(); return; }
          var texts = {};
          textFields().forEach(function (el, i) {
            if (el.value !== '') texts[fieldKey(el, i)] = el.value;
          });
          var radios = [];
          doc.querySelectorAll('[role="radio"]').forEach(function (el) {
            if (el.getAttribute('aria-checked') !== 'true') return;
            var value = radioValue(el);
            if (value) radios.push(value);
          });
          var earlier = restoreDone ? null : storedDraft();
          if (earlier) {
            var oldTexts = earlier.texts && typeof earlier.texts === 'object' ? earlier.texts : {};
            Object.keys(oldTexts).forEach(function (key) {
              if (!Object.prototype.hasOwnProperty.call(texts, key)) texts[key] = oldTexts[key];
            });
            (Array.isArray(earlier.radios) ? earlier.radios : []).forEach(function (value) {
              if (radios.indexOf(value) === -1) radios.push(value);
            });
          }
          window.localStorage.setItem(draftKey, JSON.stringify({ texts: texts, radios: radios }));
        } catch (e) {}
      };

      var restoreDraft = function () {
        try {
          restoreDone = true;
          if (isConfirmationPage()) { clearFormDrafts(); return; }
          var raw = window.localStorage.getItem(draftKey);
          if (!raw) return;
          var draft = JSON.parse(raw);
          if (!draft || typeof draft !== 'object') return;
          var texts = draft.texts && typeof draft.texts === 'object' ? draft.texts : {};
          // Each restored field fires an input event; one save after the last one.
          var restored = false;
          restoring = true;
          try {
            textFields().forEach(function (el, i) {
              try {
                var key = fieldKey(el, i);
                if (el.value !== '' || !Object.prototype.hasOwnProperty.call(texts, key)) return;
                var saved = texts[key];
                if (typeof saved === 'string' && saved !== '') {
                  setValSilent(el, saved);
                  restored = true;
                }
              } catch (e) {}
            });
          } finally {
            restoring = false;
          }
          if (restored) saveDraft();
          var radios = Array.isArray(draft.radios) ? draft.radios : [];
          if (radios.length > 0) {
            doc.querySelectorAll('[role="radio"]').forEach(function (el) {
              try {
                if (radios.indexOf(radioValue(el)) !== -1 && el.getAttribute('aria-checked') !== 'true') {
                  el.click();
                }
              } catch (e) {}
            });
          }
        } catch (e) {}
      };

      // A keystroke schedules a save rather than making one: a save walks every field and
      // writes the whole draft, which a fast typist would pay for on each key. A key typed
      // while one is pending rides along with it, so an answer is never more than
      // SAVE_DELAY_MS old in storage; leaving or hiding the page saves at once.
      var SAVE_DELAY_MS = 250;
      var pendingSave = null;
      var saveLater = function (delay, postpone) {
        if (pendingSave !== null) {
          if (!postpone) return;
          clearTimeout(pendingSave);
        }
        pendingSave = setTimeout(function () {
          pendingSave = null;
          saveDraft();
        }, delay);
      };
      var flushSave = function () {
        if (pendingSave === null) return;
        clearTimeout(pendingSave);
        pendingSave = null;
        saveDraft();
      };
      // A save still pending from an earlier key or click would run after a submission's
      // clearing (the old document lives until the response arrives) and bring the draft back.
      var clearForSubmission = function () {
        clearTimeout(pendingSave);
        pendingSave = null;
        clearFormDrafts();
      };

      doc.addEventListener('submit', function () { clearForSubmission(); }, true);
      doc.addEventListener('input', function () {
        if (!restoring) saveLater(SAVE_DELAY_MS, false);
      }, true);
      window.addEventListener('pagehide', flushSave, true);
      window.addEventListener('beforeunload', flushSave, true);
      doc.addEventListener('visibilitychange', function () {
        if (doc.visibilityState === 'hidden') flushSave();
      }, true);
      doc.addEventListener('click', function (e) {
        try {
          var target = e.target;
          var button = target && target.closest
            ? target.closest('button, [role="button"], input[type="submit"]')
            : null;
          if (button) {
            var label = String(button.innerText || button.textContent || button.value || '')
              .trim().toLowerCase();
            // "M2UYVd" names the submit button of Google Forms whatever its label.
            if (SUBMIT_WORDS.indexOf(label) !== -1 || button.getAttribute('jsname') === 'M2UYVd') {
              clearForSubmission();
              return;
            }
          }
          // A choice's state changes after the click: saved a moment later.
          saveLater(120, true);
        } catch (err) {}
      }, true);

      if (!isConfirmationPage()) setTimeout(restoreDraft, 600); else clearFormDrafts();
    }
  } catch (e) {}
})();
