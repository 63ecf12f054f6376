// Markup reaches the DOM only from values built by the escaping helpers: whatever is given to
// innerHTML, outerHTML, srcdoc, insertAdjacentHTML, document.write, createContextualFragment or
// DOMParser.parseFromString must be a variable or a call whose name ends in "Html", markup
// written out as a literal, or such values joined by +, ?: or a template.
// Addresses and inline styles likewise: href, src (assigned or through setAttribute, with
// style and the other address attributes), style.cssText, window.open and every write of
// location (assigned, assign(), replace()) take only a literal or a value of safeUrl(...) /
// safeHexColor(...) / userNameColor(...), alone, joined by ?: or ||, or in a template. A style
// property that can hold an address (url(): backgrounds, border images, list images, cursor,
// content, masks, filter, clip-path, shape-outside, custom properties, or a name given at run
// time; assigned, style[name] or style.setProperty) takes such a value or a number:
// arithmetic, Math.*, Number(), parseInt/parseFloat, .toFixed(), String() of one, or a value
// written straight before a unit (`${x}px`). Other properties cannot take an address. A
// style value checked where it was made (a table of the code, a colour tested upstream) is
// marked with a comment on its line or the line before: `// css-checked: <where>`. No handler
// attribute (on...) is set by setAttribute at all.
// Usage: node scripts/check-markup.mjs [dir ...] (default web/js and web/appearance)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as espree from 'espree';
import * as visitorKeys from 'eslint-visitor-keys';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SINK_PROPS = new Set(['innerHTML', 'outerHTML', 'srcdoc']);
const SINK_CALLS = new Map([
  ['insertAdjacentHTML', 1],
  ['write', 0],
  ['writeln', 0],
  ['createContextualFragment', 0],
  ['parseFromString', 0],
]);

const URL_PROPS = new Set(['href', 'src', 'srcset', 'action', 'formAction', 'poster']);
const URL_ATTRS = new Set(['href', 'src', 'srcset', 'action', 'formaction', 'poster', 'data', 'xlink:href', 'style']);
const SAFE_CALLS = new Set(['safeUrl', 'safeHexColor', 'userNameColor']);
// Style properties whose values may hold url(...), as written in CSS.
const ADDRESS_STYLE = /^(?:background(?:-image)?|border-image(?:-source)?|list-style(?:-image)?|cursor|content|(?:-webkit-)?mask(?:-image)?|filter|clip-path|shape-outside|offset-path|--.*)$/;
const kebab = (name) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`).replace(/^webkit-/, '-webkit-');
// A style property that may hold an address; a name only known at run time may be any.
const takesAddress = (name) => name === null || ADDRESS_STYLE.test(name.startsWith('--') ? name : kebab(name));

function nameOf(node) {
  if (!node) return '';
  if (node.type === 'Identifier') return node.name;
  if (node.type === 'MemberExpression' && !node.computed) return node.property.name;
  return '';
}

function propName(member) {
  if (member.type !== 'MemberExpression') return '';
  if (!member.computed) return member.property.name;
  return member.property.type === 'Literal' ? String(member.property.value) : '';
}

// A value that may carry markup: a *Html variable or a call of a *Html function.
export function isMarkupValue(node) {
  if (!node) return false;
  // Markup written out in the code itself carries no outside value.
  if (node.type === 'Literal' && typeof node.value === 'string') return true;
  if (node.type === 'Identifier' || node.type === 'MemberExpression') return /Html$/.test(nameOf(node));
  if (node.type === 'CallExpression') return /Html$/.test(nameOf(node.callee));
  if (node.type === 'ChainExpression') return isMarkupValue(node.expression);
  // Joining markup values keeps them markup: a + b, c ? a : b, `<li>${aHtml}</li>`.
  if (node.type === 'BinaryExpression' && node.operator === '+') return isMarkupValue(node.left) && isMarkupValue(node.right);
  if (node.type === 'ConditionalExpression') return isMarkupValue(node.consequent) && isMarkupValue(node.alternate);
  if (node.type === 'TemplateLiteral') return node.expressions.every(isMarkupValue);
  return false;
}

// A checked address or colour, or one written out in the code.
export function isSafeValue(node) {
  if (!node) return false;
  if (node.type === 'Literal') return typeof node.value === 'string' || node.value === null;
  if (node.type === 'CallExpression') return SAFE_CALLS.has(nameOf(node.callee));
  if (node.type === 'ChainExpression') return isSafeValue(node.expression);
  if (node.type === 'ConditionalExpression') return isSafeValue(node.consequent) && isSafeValue(node.alternate);
  if (node.type === 'LogicalExpression') return isSafeValue(node.left) && isSafeValue(node.right);
  if (node.type === 'TemplateLiteral') return node.expressions.every(isSafeValue);
  return false;
}

const NUMBER_CALLS = new Set(['Number', 'parseInt', 'parseFloat']);
const CSS_UNIT = /^(?:px|%|ms|s|deg|em|rem|vh|vw|fr)(?![A-Za-z0-9_-])/;

// A value that is a number whatever its operands are.
export function isNumberValue(node) {
  if (!node) return false;
  if (node.type === 'Literal') return typeof node.value === 'number';
  if (node.type === 'UnaryExpression') return node.operator === '-' || node.operator === '+';
  if (node.type === 'BinaryExpression') {
    if (node.operator === '+') return isNumberValue(node.left) && isNumberValue(node.right);
    return ['-', '*', '/', '%', '**'].includes(node.operator);
  }
  if (node.type === 'ConditionalExpression') return isNumberValue(node.consequent) && isNumberValue(node.alternate);
  if (node.type === 'LogicalExpression') return isNumberValue(node.left) && isNumberValue(node.right);
  if (node.type === 'CallExpression') {
    const callee = node.callee;
    if (callee.type === 'Identifier') return NUMBER_CALLS.has(callee.name) || (callee.name === 'String' && isNumberValue(node.arguments[0]));
    if (callee.type === 'MemberExpression' && !callee.computed) {
      if (nameOf(callee.object) === 'Math' || nameOf(callee.object) === 'Number') return true;
      return callee.property.name === 'toFixed';
    }
  }
  return false;
}

// A style value: checked, a number, or a value that a CSS unit follows at once.
export function isStyleValue(node) {
  if (!node) return false;
  if (isSafeValue(node) || isNumberValue(node)) return true;
  if (node.type === 'ChainExpression') return isStyleValue(node.expression);
  if (node.type === 'ConditionalExpression') return isStyleValue(node.consequent) && isStyleValue(node.alternate);
  if (node.type === 'LogicalExpression') return isStyleValue(node.left) && isStyleValue(node.right);
  if (node.type === 'TemplateLiteral') {
    return node.expressions.every((e, i) => isStyleValue(e) || CSS_UNIT.test(node.quasis[i + 1].value.cooked || ''));
  }
  return false;
}

const isStyleObject = (node) => node && node.type === 'MemberExpression' && propName(node) === 'style';
const isLocation = (node) => node && (nameOf(node) === 'location');

// element.style.cssText = ...
const isCssText = (member) => member.type === 'MemberExpression' && propName(member) === 'cssText'
  && member.object.type === 'MemberExpression' && propName(member.object) === 'style';

const isWindowOpen = (callee) => callee.type === 'MemberExpression' && propName(callee) === 'open'
  && nameOf(callee.object) === 'window';

function checkAddressSinks(node, file, problems) {
  const problem = (message, style = false) => problems.push({ file, line: node.loc.start.line, message, style });
  if (node.type === 'AssignmentExpression' && (isLocation(node.left) || (node.left.type === 'MemberExpression' && isLocation(node.left.object)))) {
    if (!isSafeValue(node.right)) problem('location takes only a literal or a safeUrl value');
    return;
  }
  if (node.type === 'AssignmentExpression' && node.left.type === 'MemberExpression' && isStyleObject(node.left.object) && !isCssText(node.left)) {
    const name = propName(node.left) || null;
    if (takesAddress(name) && !isStyleValue(node.right)) problem(`style.${name ?? '[name]'} takes only a literal, a number or a checked value`, true);
    return;
  }
  if (node.type === 'AssignmentExpression' && node.left.type === 'MemberExpression') {
    const prop = propName(node.left);
    const sink = isCssText(node.left) ? 'style.cssText' : URL_PROPS.has(prop) ? prop : '';
    if (sink && !isSafeValue(node.right)) {
      problems.push({ file, line: node.loc.start.line, message: `${sink} takes only a literal or a safeUrl/safeHexColor value` });
    }
    return;
  }
  if (node.type !== 'CallExpression' || node.callee.type !== 'MemberExpression') return;
  if (isWindowOpen(node.callee)) {
    if (!isSafeValue(node.arguments[0])) {
      problems.push({ file, line: node.loc.start.line, message: 'window.open takes only a literal or a safeUrl value' });
    }
    return;
  }
  if ((propName(node.callee) === 'assign' || propName(node.callee) === 'replace') && isLocation(node.callee.object)) {
    if (!isSafeValue(node.arguments[0])) problem(`location.${propName(node.callee)} takes only a literal or a safeUrl value`);
    return;
  }
  if (propName(node.callee) === 'setProperty' && isStyleObject(node.callee.object)) {
    const [prop, value] = node.arguments;
    const name = prop && prop.type === 'Literal' ? String(prop.value) : null;
    if (takesAddress(name) && !isStyleValue(value)) problem(`style.setProperty(${name ?? '<computed>'}) takes only a literal, a number or a checked value`, true);
    return;
  }
  if (propName(node.callee) !== 'setAttribute' && propName(node.callee) !== 'setAttributeNS') return;
  const args = propName(node.callee) === 'setAttributeNS' ? node.arguments.slice(1) : node.arguments;
  const [attr, value] = args;
  if (!attr) return;
  const name = attr.type === 'Literal' ? String(attr.value).toLowerCase() : null;
  if (name !== null && name.startsWith('on')) {
    problem(`setAttribute(${name}): no handler attribute; use addEventListener`);
    return;
  }
  // An attribute named at run time could be any of them.
  if (name !== null && !URL_ATTRS.has(name)) return;
  if (!isSafeValue(value)) {
    problems.push({ file, line: node.loc.start.line, message: `setAttribute(${name ?? '<computed>'}) takes only a literal or a safeUrl/safeHexColor value` });
  }
}

function walk(node, visit) {
  if (!node || typeof node.type !== 'string') return;
  visit(node);
  for (const key of visitorKeys.KEYS[node.type] || []) {
    const child = node[key];
    if (Array.isArray(child)) child.forEach((c) => walk(c, visit));
    else walk(child, visit);
  }
}

export function checkSource(text, file = '<source>') {
  const problems = [];
  let ast;
  try {
    ast = espree.parse(text, { ecmaVersion: 'latest', sourceType: 'module', loc: true, comment: true });
  } catch (err) {
    return [{ file, line: err.lineNumber || 0, message: `cannot parse: ${err.message}` }];
  }
  // Lines of "css-checked: <where>" marks; a mark without its reason counts for nothing.
  const marked = new Set(ast.comments.filter((c) => /^\s*css-checked:\s*\S/.test(c.value)).map((c) => c.loc.end.line));
  walk(ast, (node) => {
    checkAddressSinks(node, file, problems);
    if (node.type === 'AssignmentExpression' && SINK_PROPS.has(propName(node.left))) {
      // "+=" appends to markup: the added value must be markup as well.
      if (!isMarkupValue(node.right)) {
        problems.push({ file, line: node.loc.start.line, message: `${propName(node.left)} takes only a *Html value` });
      }
    } else if (node.type === 'CallExpression' && node.callee.type === 'MemberExpression') {
      const method = propName(node.callee);
      if (!SINK_CALLS.has(method)) return;
      if (method === 'write' || method === 'writeln') {
        if (nameOf(node.callee.object) !== 'document') return;
      }
      if (method === 'parseFromString') {
        const mime = node.arguments[1];
        if (mime && mime.type === 'Literal' && mime.value !== 'text/html') return;
      }
      const arg = node.arguments[SINK_CALLS.get(method)];
      if (!isMarkupValue(arg)) {
        problems.push({ file, line: node.loc.start.line, message: `${method} takes only a *Html value` });
      }
    }
  });
  return problems
    .filter((p) => !(p.style && (marked.has(p.line) || marked.has(p.line - 1))))
    .map(({ style, ...p }) => (void style, p));
}

function listJs(dir) {
  const out = [];
  if (!fs.existsSync(dir)) return out;
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...listJs(p));
    else if (/\.(m?js)$/.test(e.name)) out.push(p);
  }
  return out.sort();
}

function main() {
  const dirs = process.argv.slice(2);
  const targets = (dirs.length ? dirs : ['web/js', 'web/appearance']).map((d) => path.resolve(root, d));
  let problems = [];
  for (const file of targets.flatMap(listJs)) {
    problems = problems.concat(checkSource(fs.readFileSync(file, 'utf8'), path.relative(root, file)));
  }
  for (const p of problems) console.error(`${p.file}:${p.line}: ${p.message}`);
  if (problems.length) {
    console.error(`check-markup: ${problems.length} problem(s)`);
    process.exit(1);
  }
  console.log('check-markup: ok');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
