// The one source of the client's design tokens. web/appearance/css.mjs turns it into the
// token and scale rules of style.css at build time; the theme scripts bundle the palette
// and theme records from here, and the tests read the same values.

// The two themes, in switcher order. `kind` is what the host window is told.
export const SWITCHER_THEMES = [
  { key: 'nord', kind: 'dark', label: 'Dark', icon: '\u2744', title: 'Nord (Dark)', buttonIcon: '\u2744' },
  { key: 'daylight', kind: 'light', label: 'Light', icon: '\u2600', title: 'Daylight (Light)', buttonIcon: '\u2600\uFE0F' },
];

export const STORAGE = {
  theme: 'morva_theme',
  darkThemeEnabled: 'morva_dark_theme_enabled',
  fontSize: 'morva-fontsize',
  density: 'morva-density',
  imageMode: 'morva-image-mode',
};

// The shipped colour emoji face heads every stack: a Linux desktop often has no colour emoji
// font, and system fallback never reaches a web font. Its range keeps Latin text on Inter.
export const EMOJI_FAMILY = 'Twemoji Mozilla';
export const MESSAGE_EMOJI_FAMILY = 'Twemoji Mozilla Message';
// The face's emoji and the joiners, selectors and tags that build sequences; not the digits,
// "#", "*", "©", "®" and "™" it also maps, which stay text.
const EMOJI_RANGE = 'U+200D, U+203C, U+2049, U+20E3, U+2139-2B55, U+3030, U+303D, U+3297, U+3299, U+FE0F, ' +
  'U+1F004-1FAF8, U+E0062-E007F';
const INTER_STACK = `"${EMOJI_FAMILY}","Inter","Segoe UI",system-ui,sans-serif`;
const LONG_MAIN_STACK =
  `"${EMOJI_FAMILY}","Inter","Segoe UI",system-ui,-apple-system,"Apple Color Emoji","Segoe UI Emoji","Noto Color Emoji","Noto Sans",sans-serif`;

// The root's base block: a violet palette that applies wherever a theme leaves a token unset.
export const BASE_TOKENS = {
  '--bg-primary': '#1e1b2e',
  '--bg-secondary': '#25213a',
  '--bg-tertiary': '#2d2846',
  '--bg-hover': '#352f52',
  '--bg-active': '#3d365e',
  '--bg-input': '#1a1728',
  '--bg-card': '#25213a',
  '--accent': '#7c5cfc',
  '--accent-rgb': '124,92,252',
  '--accent-hover': '#9176fc',
  '--accent-dim': '#664bcf',
  '--accent-glow': 'rgba(124, 92, 252, .25)',
  '--text-primary': '#ece9f7',
  '--text-secondary': '#c4bedb',
  '--text-muted': '#8d86a8',
  '--text-link': '#a995fd',
  '--border': '#3d365e',
  '--border-light': '#4a4370',
  '--success': '#43b581',
  '--success-rgb': '67,181,129',
  '--danger': '#e94560',
  '--danger-rgb': '233,69,96',
  '--warning': '#f5b84c',
  '--led-on': '#43b581',
  '--led-off': '#555',
  '--led-glow': 'rgba(67, 181, 129, .5)',
  '--font-main': LONG_MAIN_STACK,
  '--font-heading': LONG_MAIN_STACK,
  '--font-mono': '"Consolas","Courier New",monospace',
  '--msg-text-shadow': 'none',
  '--msg-text-stroke': '0',
};

export const THEME_TOKENS = {
  nord: {
    '--bg-primary': '#555e6f',
    '--bg-secondary': '#5a6377',
    '--bg-tertiary': '#5d657b',
    '--bg-hover': '#606a7f',
    '--bg-active': '#626d83',
    '--bg-input': '#515b6c',
    '--bg-card': '#555f75',
    '--accent': '#88c0d0',
    '--accent-rgb': '136,192,208',
    '--accent-hover': '#9ccfdf',
    '--accent-dim': '#6a92a3',
    '--accent-glow': 'rgba(136, 192, 208, .25)',
    '--text-primary': '#eceff4',
    '--text-secondary': '#d8dee9',
    '--text-muted': '#d5d8dc',
    '--text-link': '#c1dee6',
    '--border': '#606a7f',
    '--border-light': '#626d83',
    '--success': '#a3be8c',
    '--success-rgb': '163,190,140',
    '--danger': '#bf616a',
    '--danger-rgb': '191,97,106',
    '--warning': '#ebcb8b',
    '--led-on': '#a3be8c',
    '--led-glow': 'rgba(163, 190, 140, .5)',
    '--font-main': INTER_STACK,
    '--font-heading': INTER_STACK,
    '--font-mono': '"Consolas",monospace',
    '--msg-text-shadow': 'none',
  },
  daylight: {
    '--bg-primary': '#D4D0CA',
    '--bg-secondary': '#DAD7D2',
    '--bg-tertiary': '#CAC6BE',
    '--bg-hover': '#CECBC2',
    '--bg-active': '#C3BFB4',
    '--bg-input': '#E1DFDC',
    '--bg-card': '#E1DFDC',
    '--accent': '#864e1e',
    '--accent-rgb': '134,78,30',
    '--accent-hover': '#a25e24',
    '--accent-dim': '#603815',
    '--accent-glow': 'rgba(134, 78, 30, .12)',
    '--text-primary': '#2A2925',
    '--text-secondary': '#5f5c53',
    '--text-muted': '#605b4d',
    '--text-link': '#19608a',
    '--border': '#C3BEB3',
    '--border-light': '#CFCBC2',
    '--success': '#3E8054',
    '--success-rgb': '62,128,84',
    '--danger': '#BE4A3D',
    '--danger-rgb': '190,74,61',
    '--warning': '#B4842E',
    '--led-on': '#3E8054',
    '--led-off': '#C9C4B7',
    '--led-glow': 'rgba(62, 128, 84, .4)',
    '--msg-text-shadow': 'none',
    '--msg-text-stroke': 'none',
    '--overlay-ink-rgb': '42,41,37',
  },
};

// Tokens that do not depend on the theme, with the daylight variants of the two hairlines.
export const SHARED_TOKENS = {
  '--radius': '8px',
  '--radius-sm': '4px',
  '--transition': '.15s ease',
  '--modal-ring': 'inset 0 0 0 1px rgba(255,255,255,.05)',
  '--window-border': '1px solid var(--border)',
  '--window-radius': '10px',
  '--window-shadow': 'inset 0 0 0 1px rgba(255, 255, 255, .05)',
  '--emoji-size-default': '22px',
  '--emoji-size-xxs': '28px',
  '--emoji-size-xs': '32px',
  '--emoji-size-s': '35px',
  '--emoji-size-m': '42px',
  '--emoji-size-l': '48px',
  '--emoji-size-xl': '54px',
  '--emoji-size-xxl': '61px',
  '--premium-highlight': '#F5B301',
  '--auth-card-width': '440px',
  '--auth-radius': '10px',
  '--auth-input-radius': '12px',
  '--auth-transition': 'all .25s cubic-bezier(.4, 0, .2, 1)',
};

export const SHARED_THEME_TOKENS = {
  nord: {
    '--auth-accent': '#6366f1',
    '--auth-accent-2': '#8b5cf6',
    '--auth-accent-glow': 'rgba(99, 102, 241, .25)',
  },
  daylight: {
    '--modal-ring': 'inset 0 0 0 1px rgba(0,0,0,.04)',
    '--window-shadow': 'inset 0 0 0 1px rgba(0, 0, 0, .04)',
    '--auth-accent': 'var(--accent)',
    '--auth-accent-2': 'var(--accent-hover)',
    '--auth-accent-glow': 'var(--accent-glow)',
  },
};

// Tokens that change with the viewport width (max-width in px).
export const NARROW_TOKENS = { maxWidth: 480, tokens: { '--auth-card-width': '100%' } };

// Six accents per theme: the dark variant goes with "nord", the light one with "daylight".
export const ACCENT_PALETTE = [
  { key: 'teal', label: 'Teal', dark: '#3ECFAC', light: '#1E8A9E' },
  { key: 'blue', label: 'Blue', dark: '#4C9AFF', light: '#2F6FDE' },
  { key: 'violet', label: 'Violet', dark: '#9B8CFA', light: '#7C5CFC' },
  { key: 'rose', label: 'Rose', dark: '#FB7BA2', light: '#E1477B' },
  { key: 'amber', label: 'Amber', dark: '#F5B84C', light: '#D68A1F' },
  { key: 'slate', label: 'Slate', dark: '#A6B0C3', light: '#5B6779' },
];

export const ACCENT_STORAGE_KEYS = { nord: 'nord_accent', daylight: 'cloudy_accent' };
export const DEFAULT_ACCENTS = { nord: '#3ECFAC', daylight: '#1E8A9E' };
export const ACCENT_DERIVATION = {
  hoverTowardsWhite: 0.16,
  dimTowardsBlack: 0.18,
  glowAlpha: { nord: 0.22, daylight: 0.14 },
  malformed: { r: 124, g: 92, b: 252 },
};
// The inline properties an applied accent sets on the root.
export const ACCENT_PROPERTIES = ['--accent', '--accent-hover', '--accent-dim', '--accent-glow', '--accent-rgb', '--text-link'];

export const FONT_SIZES = ['small', 'normal', 'large', 'x-large'];
export const FONT_SIZE_MULTIPLIER = { small: 0.85, large: 1.2, 'x-large': 1.4 };

// Per-element sizes for the three non-normal steps: [selector, small, large, x-large, extra].
// `extra` holds per-step declarations beyond the font size.
export const FONT_SIZE_RULES = [
  ['.message-content', '11px', '18px', '22px', { small: 'line-height:1.35', large: 'line-height:1.55', 'x-large': 'line-height:1.6' }],
  ['.message-author', '11px', '16px', '19px'],
  ['.message-time', '8.5px', '12.5px', '14px'],
  ['.user-item-name, .voice-user-item', '11px', '16px', '19px'],
  ['.settings-section-title', '11px', '17px', '20px'],
  ['.settings-section-subtitle', '10.5px', '15px', '18px'],
  ['.muted-text', '10px', '15px', '17px'],
  ['.density-label', '10px', '14px', '16px'],
  ['.modal-body', '11px', '17px', '21px'],
  ['code', '10.5px', '16px', '19px'],
  ['.settings-hint', '8.5px', '13px', '15px'],
  ['.settings-nav-item', '10px', '15px', '17px'],
  ['.settings-nav-group', '8.5px', '12px', '14px'],
  ['.btn-sm', '10px', '15px', '17px'],
  ['.btn-sm.btn-accent, .btn-sm.btn-danger', '13px', '18px', '21px'],
  // The toggle row's label has its own base size, so it is scaled with its row.
  ['.select-row, .toggle-row, .toggle-row > span, .volume-row', '10px', '15px', '17px'],
  ['.select-row select', '9.5px', '14px', '16px'],
  ['.settings-text-input', '11px', '16px', '19px'],
  ['.settings-number-input', '10px', '15px', '17px'],
  ['.custom-sound-name, .password-change-form input', '11px', '16px', '19px'],
];

// Font faces shipped in the asset table (the files' sources are in web/assets/sources.mjs).
// A face with a unicode range serves only those code points; the rest of the text goes on down
// the stack.
export const FONT_FACES = [
  { family: 'Great Vibes', file: 'GreatVibes-Regular.ttf', format: 'truetype' },
  { family: 'Priestacy', file: 'Priestacy.otf', format: 'opentype' },
  { family: 'Rustic Roadway', file: 'RusticRoadway.otf', format: 'opentype' },
  { family: 'Segoe Print', file: 'segoepr.ttf', format: 'truetype' },
  {
    family: 'Twemoji Country Flags',
    file: 'TwemojiCountryFlags.woff2',
    format: 'woff2',
    unicodeRange: 'U+1F1E6-1F1FF, U+1F3F4, U+E0060-E007F',
  },
  {
    family: EMOJI_FAMILY,
    file: 'TwemojiMozilla.woff2',
    format: 'woff2',
    unicodeRange: EMOJI_RANGE,
  },
  // Message bodies and composers also take "™" from it, so that the table's "™️" sent or typed
  // draws in colour as the picker shows it.
  {
    family: MESSAGE_EMOJI_FAMILY,
    file: 'TwemojiMozilla.woff2',
    format: 'woff2',
    unicodeRange: `${EMOJI_RANGE}, U+2122`,
  },
];
