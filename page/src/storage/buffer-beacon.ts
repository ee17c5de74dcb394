// Tells the host whether words exist that the disk does not have, so that a quit waits for them
// and an update never restarts over them. Sends only changes; a send that failed counts as not
// sent, so the next run sends it again.

export interface BufferFacts {
  /** What the status line reads ("dirty", "saving", "conflict", "saved", ...). */
  status: string;
  scriptDirty: boolean;
  bannerUp: boolean;
  materialsUnsafe: boolean;
  outlineUnsafe: boolean;
}

const UNSAFE_STATUS = new Set(['dirty', 'saving', 'conflict']);

/** Forced, the status line is not read: it may still show a "saving" the live buffers are past. */
export function bufferUnsafe(facts: BufferFacts, forced = false): boolean {
  return (
    (!forced && UNSAFE_STATUS.has(facts.status)) ||
    facts.scriptDirty ||
    facts.bannerUp ||
    facts.materialsUnsafe ||
    facts.outlineUnsafe
  );
}

export class BufferBeacon {
  /** The host writes the file clean at every start. */
  private landed = false;
  private asked = false;

  constructor(private readonly send: (dirty: boolean) => Promise<void>) {}

  /** On every change of what the page holds; failures are not passed on. */
  run(facts: BufferFacts): Promise<void> {
    const unsafe = bufferUnsafe(facts);
    if (unsafe === this.asked) return Promise.resolve();
    return this.sendNow(unsafe).catch(() => undefined);
  }

  /** Sends even an unchanged value and passes a failure to the caller (an update's restart). */
  confirm(facts: BufferFacts): Promise<void> {
    return this.sendNow(bufferUnsafe(facts, true));
  }

  private async sendNow(unsafe: boolean): Promise<void> {
    this.asked = unsafe;
    try {
      await this.send(unsafe);
      this.landed = unsafe;
    } catch (error) {
      // The host still holds what last landed; the next run sends this value again.
      if (this.asked === unsafe) this.asked = this.landed;
      throw error;
    }
  }
}
