import { defineConfig } from 'vitest/config';
import { SYSTEM_FONTS } from './vite.config';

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
