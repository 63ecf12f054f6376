// The page's conditional style sheets, run from a file because the page's policy runs no
// inline script: the voice and music rules only where those features can show (ahead of the
// native sheet, which overrides them), and sheets fetched as "print" that switch on once loaded.
const MEDIA_KINDS = ['room', 'dm', 'cam', 'screen', 'karaoke', 'viewers'];

function addMediaSheets() {
  const kind = new URLSearchParams(location.search).get('popout');
  if (kind && !MEDIA_KINDS.includes(kind)) return;
  const before = document.getElementById('native-sheet');
  const voice = document.createElement('link');
  voice.href = 'css/voice.css';
  const music = document.createElement('link');
  music.href = 'css/music.css';
  for (const link of [voice, music]) {
    link.rel = 'stylesheet';
    if (before && before.parentNode) before.parentNode.insertBefore(link, before);
    else document.head.appendChild(link);
  }
}

function switchOnWhenLoaded() {
  for (const link of document.querySelectorAll('link[data-load-media]')) {
    const on = () => {
      link.media = link.dataset.loadMedia;
    };
    if (link.sheet) on();
    else link.addEventListener('load', on, { once: true });
  }
}

addMediaSheets();
switchOnWhenLoaded();
