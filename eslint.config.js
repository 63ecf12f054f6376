// Lint for the web client, the development chat server, the tests and the scripts.
import js from '@eslint/js';
import globals from 'globals';

// Web APIs newer than the engine the client ships on (Chromium 102); esbuild lowers syntax
// but not these.
const TOO_NEW_PROPERTIES = [
  ['Array', 'fromAsync'], ['Object', 'groupBy'], ['Map', 'groupBy'], ['Promise', 'withResolvers'],
  ['AbortSignal', 'timeout'], ['AbortSignal', 'any'], ['URL', 'canParse'], ['URL', 'parse'],
].map(([object, property]) => ({ object, property, message: 'not available in Chromium 102' }));
const TOO_NEW_METHODS = [
  'toSorted', 'toReversed', 'toSpliced', 'isWellFormed', 'toWellFormed',
  'union', 'intersection', 'symmetricDifference', 'isSubsetOf', 'isSupersetOf', 'isDisjointFrom',
  'showPopover', 'hidePopover', 'togglePopover', 'checkVisibility', 'requestClose',
];

export default [
  { ignores: ['dist/**', 'build/**', 'build-*/**', 'node_modules/**', 'test-artifacts/**'] },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
      'no-empty': ['error', { allowEmptyCatch: true }],
    },
  },
  {
    files: ['web/js/**/*.js'],
    languageOptions: { globals: { ...globals.browser, io: 'readonly' } },
    rules: {
      'no-restricted-properties': ['error', ...TOO_NEW_PROPERTIES],
      'no-restricted-syntax': [
        'error',
        ...TOO_NEW_METHODS.map((m) => ({
          selector: `CallExpression > MemberExpression.callee[property.name="${m}"]`,
          message: `${m}() is not available in Chromium 102`,
        })),
        {
          selector: 'CallExpression[callee.name=/^(alert|confirm|prompt)$/]',
          message: 'ask through showDialog; the page never uses the browser dialogs',
        },
      ],
      'no-restricted-globals': ['error', { name: 'structuredClone', message: 'avoid: copy explicitly' }],
    },
  },
  {
    files: ['web/appearance/**/*.mjs', 'web/**/*.mjs', 'devserver/**/*.mjs', 'scripts/**/*.mjs', 'tests/**/*.mjs', 'tests/**/*.js', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Functions passed to page.evaluate run in the page and use its globals.
    files: ['tests/**/*.mjs'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: { 'no-undef': 'off' },
  },
];
