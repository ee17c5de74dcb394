// Putting the cursor on an item's page once it is ready. Answered by looks, never inside the call
// that asked: a request made by a key in the binder's name field must wait for that field to go.

export interface PageTarget {
  hasFocus(): boolean;
  ready(): boolean;
  focus(): void;
  /** Gives the page the keyboard back with its caret where it stood; `focus` when left out. */
  resume?(): void;
}

export interface PageFocusEnv {
  now(): number;
  later(run: () => void, ms: number): void;
  layerOpen(): boolean;
  typingSomewhere(): boolean;
}

export const PAGE_FOCUS_WAIT_MS = 10_000;
export const PAGE_FOCUS_RETRY_MS = 50;
const VISITED_KEPT = 16;

export function createPageFocus(env: PageFocusEnv) {
  let wanted: { id: string; deadline: number; resume: boolean } | null = null;
  let scheduled = false;
  const targets = new Map<string, PageTarget[]>();
  /** The pages the writer was in, the latest first: where the keyboard goes back to. */
  let visited: string[] = [];
  const enter = (p: PageTarget, resume: boolean) => (resume && p.resume ? p.resume() : p.focus());
  // A page drawn again (a tab come back) keeps its place, so its id is kept after it goes.
  const visit = (id: string) => {
    if (visited[0] !== id) visited = [id, ...visited.filter((v) => v !== id)].slice(0, VISITED_KEPT);
  };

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
    enter(ready, wanted.resume);
    if (ready.hasFocus()) wanted = null;
    else schedule(PAGE_FOCUS_RETRY_MS);
  }

  return {
    /** `resume`: the page keeps its caret where it stood (a tab brought back), else it goes where the first words go. */
    request(id: string, resume = false): void {
      wanted = { id, deadline: env.now() + PAGE_FOCUS_WAIT_MS, resume };
      schedule(0);
    },
    /** Focus moved: the page that has it now is the first one the keyboard goes back to. */
    noteFocus(): void {
      for (const [id, pages] of targets) {
        if (!pages.some((p) => p.hasFocus())) continue;
        visit(id);
        return;
      }
    },
    /**
     * The keyboard was left on nothing (what had it closed or went away): it goes back to the page
     * the writer was in last, passing over pages that have gone. A page still there but out of
     * sight (the script behind the board) keeps it from going to an older one. False when nothing
     * took it, or a layer is up (a closing layer hands focus back itself).
     */
    returnToPage(): boolean {
      if (env.layerOpen()) return false;
      for (const id of visited) {
        const pages = targets.get(id) ?? [];
        if (pages.length === 0) continue;
        const ready = pages.find((p) => p.ready());
        if (!ready) return false;
        enter(ready, true);
        return ready.hasFocus();
      }
      return false;
    },
    cancel(id?: string): void {
      if (id === undefined || wanted?.id === id) wanted = null;
    },
    pending: (): string | null => wanted?.id ?? null,
    register(id: string, target: PageTarget): () => void {
      const list = targets.get(id) ?? [];
      list.push(target);
      targets.set(id, list);
      // Offered while it already has the keyboard: the writer is in it.
      if (target.hasFocus()) visit(id);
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
