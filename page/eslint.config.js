// The page's lint: the recommended rules, and the floors of the page. Each folder of src/ stands on
// one floor and imports only from the floors below it, as the host's modules see only the headers
// of the modules under them. The pure modules take data and give data, so they run the same in
// Vitest, a worker and the web view: they reach neither the host, the application, React nor the DOM.
import js from '@eslint/js';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import tseslint from 'typescript-eslint';

const PURE = ['fountain', 'markdown', 'materials', 'format', 'layout', 'comments', 'editor-model', 'review', 'pdf', 'wordproc', 'import'];

// The tutorial's own pure modules, beside its screens in the same folder.
const PURE_FILES = ['lessons', 'model', 'place', 'coach', 'course'].map((name) => `src/tutorial/${name}.ts`);

// The storage modules that hold no state and do no I/O, which every part of the page may use.
const STORAGE_LEAVES = ['path-key', 'ulid', 'read-limit', 'error-text', 'records', 'app-version'];

// From the ground up. A folder imports from floors below its own, never from beside or above it;
// a nested folder named here (editor/surface) is a floor of its own over its parent. The files at
// the top of src/ (the page's entry) stand above every floor.
export const FLOORS = [
  ['storage'], // the host's channel, the records, the in-memory development host
  ['fountain', 'materials', 'ui'], // the play document; the materials' kinds and binder items; the kit
  ['comments', 'markdown', 'format'], // comments as notes; the materials' Markdown; play formats
  ['editor-model', 'layout', 'prose', 'diagnostics'], // the editor's schema and bridge; pagination; the prose editor; error codes and reports
  ['review', 'workspace', 'pdf', 'feedback'], // comparison and redlines; the play file and binder; the PDF
  ['spell', 'wordproc', 'import'], // the speller; .docx and .odt; import readers
  ['editor'], // the play editor's plug-ins
  ['editor/surface'], // the React surface, with the comment cards and the spelling menu
  ['tutorial'], // the guided tutorials: lessons, the coach, the guide's edits of the script, their facts
  // The application, room by room: engines under the record, the record under the views, the shell
  // the one place that puts the surfaces together.
  ['app/services'], // what the page has: the command client, own-write notes, system words, formats, settings
  ['app/saving', 'app/export-engine'], // the one save engine and its queue; the export renderers
  ['app/script', 'app/materials', 'app/outside'], // the open script's, sheets' and outline note's sessions; the judge of outside changes
  ['app/workspace'], // the record: the controller, its sections and live cells, what it asks at boot
  ['app/parts'], // view pieces several surfaces share
  [
    'app/binder', 'app/board', 'app/cast', 'app/changes', 'app/export', 'app/formats', 'app/import', 'app/inspector',
    'app/material-editor', 'app/play-sheets', 'app/plays', 'app/quit', 'app/settings', 'app/updates',
  ], // the surfaces, side by side
  ['app/shell'], // the window and the composition root
  ['app/boot'], // the entry
];

// The application's rooms that hold engines and sessions, not views.
const ENGINES = ['saving', 'export-engine', 'script', 'materials', 'outside', 'workspace'].map((room) => `src/app/${room}/**/*.{ts,tsx}`);

// Tests, test support and galleries in the application may still reach any of its rooms, though
// they keep the floors of src/. Debt: 12 such imports run up or beside a floor (tests that drive a
// whole workspace, fixtures that borrow a surface's pieces); each should go through a harness on the
// floor it tests.
const TEST_FILE = /(\.test\.tsx?$|\/test-support\/|\/gallery\/)/;

const SRC = path.join(path.dirname(fileURLToPath(import.meta.url)), 'src');
const FLOOR_OF = new Map(FLOORS.flatMap((folders, level) => folders.map((f) => [f, level])));
// Deepest first, so that editor/surface is found before editor.
const FOLDERS = [...FLOOR_OF.keys()].sort((a, b) => b.length - a.length);
const TOP = FLOORS.length;

/** The floor folder of a path under src/ ('' for the entry files at its top), or null outside src/. */
function folderOf(file) {
  const rel = relOf(file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  if (!rel.includes('/')) return FLOOR_OF.has(rel) ? rel : '';
  return FOLDERS.find((f) => rel === f || rel.startsWith(f + '/')) ?? undefined;
}

const relOf = (file) => path.relative(SRC, file).split(path.sep).join('/');

/** The folder a file on no floor stands in: its room for the application's files. */
function unplaced(file) {
  const parts = relOf(file).split('/');
  return parts[0] === 'app' ? parts.slice(0, 2).join('/') : parts[0];
}

const floorsRule = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    const file = context.filename;
    const own = folderOf(file);
    if (own === null) return {};
    if (own === undefined) {
      const folder = unplaced(file);
      return {
        Program(node) {
          context.report({ node, message: `src/${folder} stands on no floor: add it to FLOORS in eslint.config.js, above what it imports.` });
        },
      };
    }
    const level = own === '' ? TOP : FLOOR_OF.get(own);
    const freeInApp = own.startsWith('app/') && TEST_FILE.test(relOf(file));
    const check = (source) => {
      if (!source || typeof source.value !== 'string' || !source.value.startsWith('.')) return;
      const target = folderOf(path.resolve(path.dirname(file), source.value.split('?')[0]));
      if (target === null || target === undefined || target === '' || target === own) {
        if (target === '' && own !== '') context.report({ node: source, message: `src/${own} may not import the page's entry at the top of src/.` });
        return;
      }
      if (freeInApp && target.startsWith('app/')) return;
      const theirs = FLOOR_OF.get(target);
      if (theirs < level) return;
      const where = theirs === level ? 'beside it, on the same floor' : `above it, on floor ${theirs + 1} (${FLOORS[theirs].join(', ')})`;
      context.report({
        node: source,
        message: `src/${own || '(top)'} stands on floor ${Math.min(level, TOP) + 1}${own ? ` (${FLOORS[level].join(', ')})` : ''} and may not import src/${target}, ${where}: move what both need to a floor below.`,
      });
    };
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source.type === 'Literal' ? node.source : null),
    };
  },
};

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    rules: {
      // TypeScript already knows which names exist, in the page, the tests and Node.
      'no-undef': 'off',
      // File names and records are checked for control characters on purpose.
      'no-control-regex': 'off',
      'no-useless-escape': 'off',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', destructuredArrayIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { page: { rules: { floors: floorsRule } } },
    rules: { 'page/floors': 'error' },
  },
  {
    // A test reads the host's JSON answers as they come.
    files: ['**/*.test.{ts,tsx}', 'e2e/**/*.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    // The engines and the record render nothing: what they hold runs without a screen.
    files: ENGINES,
    ignores: ['**/*.test.{ts,tsx}', '**/test-support/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          paths: [
            { name: 'react', message: 'The engines and the record render nothing: no React; a view above them does.' },
            { name: 'react-dom', message: 'The engines and the record render nothing: no React; a view above them does.' },
          ],
          patterns: [{ group: ['react/*', 'react-dom/*'], message: 'The engines and the record render nothing: no React; a view above them does.' }],
        },
      ],
    },
  },
  {
    files: [...PURE.map((dir) => `src/${dir}/**/*.{ts,tsx}`), ...PURE_FILES],
    ignores: ['**/*.test.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          paths: [
            { name: 'react', message: 'A pure module renders nothing: no React.' },
            { name: 'react-dom', message: 'A pure module renders nothing: no React.' },
          ],
          patterns: [
            { group: ['react/*', 'react-dom/*'], message: 'A pure module renders nothing: no React.' },
            {
              group: ['**/storage/*', ...STORAGE_LEAVES.map((leaf) => `!**/storage/${leaf}`)],
              message: 'A pure module does not reach the host; take the data as an argument.',
            },
            { group: ['**/app', '**/app/*'], message: 'A pure module does not depend on the application.' },
          ],
        },
      ],
      'no-restricted-globals': [
        'error',
        ...['window', 'document', 'navigator', 'location', 'history', 'localStorage', 'sessionStorage', 'indexedDB'].map(
          (name) => ({ name, message: 'A pure module runs where there is no DOM.' }),
        ),
        ...['fetch', 'XMLHttpRequest', 'WebSocket'].map((name) => ({ name, message: 'A pure module does no I/O.' })),
      ],
    },
  },
);
