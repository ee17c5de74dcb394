// Putting the cursor on an item's page once it is ready. Answered by looks, never inside the call
// that asked: a request made by a key in the binder's name field must wait for that field to go.

export interface PageTarget {
  hasFocus(): boolean;
  ready(): boolean;
  focus(): void;
}

export interface PageFocusEnv {
  now(): number;
  later(run: () => void, ms: number): void;
  layerOpen(): boolean;
  typingSomewhere(): boolean;
}

export const PAGE_FOCUS_WAIT_MS = 10_000;
export const PAGE_FOCUS_RETRY_MS = 50;

export function createPageFocus(env: PageFocusEnv) {
  let wanted: { id: string; deadline: number } | null = null;
  let scheduled = false;
  const targets = new Map<string, PageTarget[]>();

  const schedule = (ms: number) => {
    if (scheduled) return;
    scheduled = true;
    env.later(look, ms);
  };

  function look(): void {
    scheduled = false;
    if (!wanted) return;
    if (env.now() > wanted.deadline) {
      wanted = null;
      return;
    }
    const pages = targets.get(wanted.id) ?? [];
    if (pages.some((p) => p.hasFocus())) {
      wanted = null;
      return;
    }
    // A closing layer hands focus back to its opener; the page's focus must land after that.
    if (env.layerOpen()) return schedule(PAGE_FOCUS_RETRY_MS);
    const ready = pages.find((p) => p.ready());
    if (!ready) return schedule(PAGE_FOCUS_RETRY_MS);
    if (env.typingSomewhere()) {
      wanted = null;
      return;
    }
    ready.focus();
    if (ready.hasFocus()) wanted = null;
    else schedule(PAGE_FOCUS_RETRY_MS);
  }

  return {
    request(id: string): void {
      wanted = { id, deadline: env.now() + PAGE_FOCUS_WAIT_MS };
      schedule(0);
    },
    cancel(id?: string): void {
      if (id === undefined || wanted?.id === id) wanted = null;
    },
    pending: (): string | null => wanted?.id ?? null,
    register(id: string, target: PageTarget): () => void {
      const list = targets.get(id) ?? [];
      list.push(target);
      targets.set(id, list);
      if (wanted?.id === id) schedule(0);
      return () => {
        const now = targets.get(id)?.filter((t) => t !== target) ?? [];
        if (now.length) targets.set(id, now);
        else targets.delete(id);
      };
    },
  };
}

export type PageFocus = ReturnType<typeof createPageFocus>;
