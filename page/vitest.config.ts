import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    passWithNoTests: true,
    // The machine is shared: a property test that takes a second alone can take ten under load.
    testTimeout: 30_000,
  },
});
