// Turns the token source into the generated parts of style.css. Each part replaces its
// marker comment in the assembled sheet (see web/assets/build.mjs).
import {
  BASE_TOKENS, THEME_TOKENS, SHARED_TOKENS, SHARED_THEME_TOKENS, NARROW_TOKENS,
  FONT_SIZE_MULTIPLIER, FONT_SIZE_RULES, FONT_FACES,
} from './tokens.mjs';

export const MARKERS = {
  tokens: '/* @appearance:tokens */',
  fontScale: '/* @appearance:font-scale */',
  fontFaces: '/* @appearance:font-faces */',
};

function block(selector, tokens) {
  const lines = Object.entries(tokens).map(([name, value]) => `  ${name}: ${value};`);
  return `${selector} {\n${lines.join('\n')}\n}`;
}

// Themes are matched on the root element only: theme buttons carry data-theme too.
export const themeSelector = (theme) => `html[data-theme="${theme}"]`;

export function tokensCss() {
  const out = [block(':root', { ...BASE_TOKENS, ...SHARED_TOKENS })];
  for (const [theme, tokens] of Object.entries(THEME_TOKENS)) {
    out.push(block(themeSelector(theme), { ...tokens, ...(SHARED_THEME_TOKENS[theme] || {}) }));
  }
  out.push(`@media (max-width: ${NARROW_TOKENS.maxWidth}px) {\n${block(':root', NARROW_TOKENS.tokens)}\n}`);
  return out.join('\n');
}

const STEPS = ['small', 'large', 'x-large'];

export function fontScaleCss() {
  const out = [];
  for (const step of STEPS) {
    const root = `html[data-fontsize="${step}"]`;
    out.push(`${root} { --fs-mul: ${FONT_SIZE_MULTIPLIER[step]}; }`);
    FONT_SIZE_RULES.forEach(([selector, small, large, xlarge, extra]) => {
      const size = { small, large, 'x-large': xlarge }[step];
      const scoped = selector.split(',').map((s) => `${root} ${s.trim()}`).join(', ');
      const more = extra && extra[step] ? `; ${extra[step]}` : '';
      out.push(`${scoped} { font-size: ${size}${more}; }`);
    });
  }
  return out.join('\n');
}

export function fontFacesCss(urlPrefix = '../fonts/') {
  return FONT_FACES.map((f) => {
    const range = f.unicodeRange ? `\n  unicode-range: ${f.unicodeRange};` : '';
    return `@font-face {\n  font-family: "${f.family}";\n  src: url("${urlPrefix}${f.file}") format("${f.format}");\n` +
      `  font-weight: 400;\n  font-style: normal;\n  font-display: swap;${range}\n}`;
  }).join('\n');
}
