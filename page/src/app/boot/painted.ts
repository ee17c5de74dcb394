/**
 * Calls `painted` once, after two animation frames or after 1,000 ms, whichever comes first.
 * The timer covers a window opened behind others, which receives no frames.
 */
export function arrangePaintedSignal(
  win: Pick<Window, 'requestAnimationFrame' | 'setTimeout'>,
  painted: () => Promise<unknown>,
): void {
  let sent = false;
  const send = () => {
    if (sent) return;
    sent = true;
    painted().catch(() => undefined);
  };
  try {
    win.requestAnimationFrame(() => win.requestAnimationFrame(send));
  } catch {
    // No frames at all: the timer still sends.
  }
  win.setTimeout(send, 1_000);
}
