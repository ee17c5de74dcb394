// Asks the host now and whenever the window comes forward, with at most one request in flight:
// a reason that arrives meanwhile makes exactly one more request after the answer.
export function followHost<T>(
  win: Window,
  ask: () => Promise<T>,
  apply: (answer: T) => void,
  pageEvent: string,
): void {
  let inFlight = false;
  let again = false;
  const run = () => {
    if (inFlight) {
      again = true;
      return;
    }
    inFlight = true;
    ask()
      .then(apply, () => undefined)
      .finally(() => {
        inFlight = false;
        if (again) {
          again = false;
          run();
        }
      });
  };
  win.addEventListener('focus', run);
  win.document.addEventListener('visibilitychange', () => {
    if (win.document.visibilityState === 'visible') run();
  });
  win.addEventListener(pageEvent, run);
  run();
}
