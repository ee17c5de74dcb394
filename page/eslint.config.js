// The page's lint: the recommended rules, and the floors of the page. The pure modules take data
// and give data, so they run the same in Vitest, a worker and the web view: they reach neither
// the host, the application, React nor the DOM.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';

const PURE = ['fountain', 'markdown', 'materials', 'format', 'layout', 'comments', 'review', 'pdf', 'wordproc', 'import'];

// The tutorial's own pure modules, beside its screens in the same folder.
const PURE_FILES = ['lessons', 'model', 'place', 'coach', 'course'].map((name) => `src/tutorial/${name}.ts`);

// The storage modules that hold no state and do no I/O, which every part of the page may use.
const STORAGE_LEAVES = ['path-key', 'ulid', 'read-limit', 'error-text', 'records', 'app-version'];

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
    // A test reads the host's JSON answers as they come.
    files: ['**/*.test.{ts,tsx}', 'e2e/**/*.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    files: [...PURE.map((dir) => `src/${dir}/**/*.{ts,tsx}`), ...PURE_FILES],
    // The comment cards and the feed are the comments' screens, drawn over the pure rules.
    ignores: ['**/*.test.{ts,tsx}', 'src/comments/view/**'],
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
