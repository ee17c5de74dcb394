import { defineConfig } from 'vitest/config';
// Where Debian installs the fallback faces (as in vite.config.ts).
const SYSTEM_FONTS = '/usr/share/fonts/truetype';

export default defineConfig({
  resolve: { alias: { '@system-fonts': SYSTEM_FONTS } },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    passWithNoTests: true,
    // The machine is shared: a property test that takes a second alone can take ten under load.
    testTimeout: 30_000,
  },
});
