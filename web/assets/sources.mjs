// Where every shipped font and image comes from, and under which terms. The build copies or
// converts each file and writes the NOTICE from this table.

// Font files: asset key -> source. The keys and the CSS family names stay those the client
// uses; the three chat faces that may not be redistributed are stood in for by freely
// licensed faces of the same kind. `artwork` names the glyph art under CC BY 4.0.
export const FONT_FILES = [
  {
    file: 'GreatVibes-Regular.ttf',
    from: { npm: '@fontsource/great-vibes', path: 'files/great-vibes-latin-400-normal.woff2' },
    convert: 'woff2-to-ttf',
    face: 'Great Vibes',
    copyright: 'Copyright 2010 The Great Vibes Pro Project Authors (https://github.com/googlefonts/great-vibes)',
    licence: 'SIL Open Font License 1.1',
  },
  {
    file: 'Priestacy.otf',
    from: { debian: 'fonts-dancingscript', path: '/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf' },
    face: 'Dancing Script (script face standing in for "Priestacy")',
    copyright: 'Copyright (c) 2010, Pablo Impallari (www.impallari.com|impallari@gmail.com), Igino Marini (www.ikern.com)',
    licence: 'SIL Open Font License 1.1',
  },
  {
    file: 'RusticRoadway.otf',
    from: { debian: 'fonts-kaushanscript', path: '/usr/share/fonts/opentype/kaushanscript/KaushanScript-Regular.otf' },
    face: 'Kaushan Script (western display face standing in for "Rustic Roadway")',
    copyright: 'Copyright (c) 2011, Pablo Impallari (www.impallari.com|impallari@gmail.com), Igino Marini (www.ikern.com)',
    licence: 'SIL Open Font License 1.1',
  },
  {
    file: 'segoepr.ttf',
    from: { npm: '@fontsource/comic-neue', path: 'files/comic-neue-latin-400-normal.woff2' },
    convert: 'woff2-to-ttf',
    face: 'Comic Neue (handwriting face standing in for "Segoe Print")',
    copyright: 'Copyright 2014 The Comic Neue Project Authors (https://github.com/crozynski/comicneue)',
    licence: 'SIL Open Font License 1.1',
  },
  {
    file: 'TwemojiCountryFlags.woff2',
    from: { npm: 'country-flag-emoji-polyfill', path: 'dist/TwemojiCountryFlags.woff2' },
    face: 'Twemoji Country Flags',
    copyright: 'Flag art from Twemoji, Copyright 2020 Twitter, Inc and other contributors (https://github.com/twitter/twemoji); ' +
      'font built by TalkJS (country-flag-emoji-polyfill, MIT)',
    licence: 'CC-BY 4.0 (https://creativecommons.org/licenses/by/4.0/): the flag graphics are Twemoji by Twitter, Inc and ' +
      'other contributors, used unchanged',
    artwork: 'the flag graphics',
  },
  {
    file: 'TwemojiMozilla.woff2',
    from: { npm: 'twemoji-colr-font', path: 'twemoji.woff2' },
    face: 'Twemoji Mozilla (colour emoji, COLR/CPAL)',
    copyright: 'Emoji art from Twemoji, Copyright Twitter, Inc and other contributors (https://github.com/jdecked/twemoji); ' +
      'font built from it with twemoji-colr by Mozilla (https://github.com/mozilla/twemoji-colr), packaged by Tilman ' +
      'Vatteroth (twemoji-colr-font)',
    licence: 'SIL Open Font License 1.1 for the font file; CC-BY 4.0 (https://creativecommons.org/licenses/by/4.0/) for ' +
      'the emoji graphics, Twemoji by Twitter, Inc and other contributors, drawn as colour glyphs by Mozilla; the font ' +
      'is used unchanged',
    artwork: 'the emoji graphics',
  },
];

// Web fonts shipped locally so the page looks the same without the web-font service.
export const WEB_FONTS = [
  {
    family: 'Inter',
    npm: '@fontsource/inter',
    prefix: 'inter',
    weights: [400, 500, 600, 700],
    subsets: ['latin', 'latin-ext'],
    copyright: 'Copyright 2016 The Inter Project Authors (https://github.com/rsms/inter)',
    licence: 'SIL Open Font License 1.1',
  },
  {
    family: 'Share Tech Mono',
    npm: '@fontsource/share-tech-mono',
    prefix: 'share-tech-mono',
    weights: [400],
    subsets: ['latin'],
    copyright: "Copyright (c) 2012, Carrois Type Design, Ralph du Carrois (www.carrois.com), with Reserved Font Name 'Share'",
    licence: 'SIL Open Font License 1.1',
  },
];

// Images drawn for this client as SVG in web/assets/ and rendered at build time.
export const IMAGES = [
  { file: 'logo.png', svg: 'logo.svg', size: 256 },
  { file: 'camera_dark.png', svg: 'camera_dark.svg', size: 64 },
  { file: 'camera_light.png', svg: 'camera_light.svg', size: 64 },
  { file: 'rh.png', svg: 'rh.svg', size: 128 },
];

export const ICON_SIZES = [16, 32, 48, 64, 128, 256];
export const ICON_SVG = 'logo.svg';
