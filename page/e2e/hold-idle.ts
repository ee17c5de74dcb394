// For test pages: idle callbacks wait until `__releaseIdle()`, so a test can act while work the
// page leaves for idle time (a long script's rest) is still out.
export function holdIdleCallbacks(): void {
  const held: (() => void)[] = [];
  let holding = true;
  window.requestIdleCallback = ((fn: IdleRequestCallback) => {
    const run = () => fn({ didTimeout: false, timeRemaining: () => 10 });
    if (holding) held.push(run);
    else setTimeout(run, 0);
    return 0;
  }) as typeof window.requestIdleCallback;
  window.cancelIdleCallback = () => undefined;
  Object.assign(window, {
    __releaseIdle: () => {
      holding = false;
      for (const run of held.splice(0)) run();
    },
  });
}
