// Light or dark before the first frame. A plain file: the page's content security policy admits
// no inline script. The same decision the settings store and the window's background make later.
(function () {
  var appearance = 'system';
  try {
    var stored = window.localStorage.getItem('vorlandine:settings');
    var mirror = JSON.parse(stored === null ? 'null' : stored);
    if (mirror && typeof mirror === 'object' && (mirror.appearance === 'light' || mirror.appearance === 'dark')) {
      appearance = mirror.appearance;
    }
  } catch (e) {
    // No storage, storage refused, or a torn mirror: the system decides.
  }
  var dark = appearance === 'dark';
  if (appearance === 'system') {
    try {
      dark = window.matchMedia('(prefers-color-scheme: dark)').matches;
    } catch (e) {
      dark = false;
    }
  }
  var root = document.documentElement;
  root.setAttribute('data-appearance', appearance);
  root.setAttribute('data-theme', dark ? 'dark' : 'light');
  root.style.colorScheme = dark ? 'dark' : 'light';
})();
