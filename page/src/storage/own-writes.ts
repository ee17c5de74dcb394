// What the page itself sent and landed, so that its own bytes are never taken for somebody else's.
// One registry per page, made at boot beside the command client that feeds it.

export interface OwnWrite {
  playId: string;
  rel: string;
  content: string;
}

export type Landed = (landed: boolean) => void;

export interface OwnWrites {
  /** Which play the open folder belongs to; later writes are attributed to it. */
  vaultOpenedAt(playId: string | null): void;
  /** Notes a guarded write as sent; call the answer with whether it landed. */
  sendingWrite(rel: string, content: string): Landed;
  writeState(rel: string): { sent: number; out: boolean };
  onOwnWrite(follow: (write: OwnWrite) => void): () => void;
}

export function createOwnWrites(): OwnWrites {
  let openPlay: string | null = null;
  const sent = new Map<string, number>();
  const out = new Map<string, number>();
  const followers = new Set<(write: OwnWrite) => void>();

  return {
    vaultOpenedAt(playId) {
      openPlay = playId;
    },
    sendingWrite(rel, content) {
      // The play is taken now: a write still out when another play opens belongs to the one it was sent to.
      const playId = openPlay;
      sent.set(rel, (sent.get(rel) ?? 0) + 1);
      out.set(rel, (out.get(rel) ?? 0) + 1);
      let answered = false;
      return (landed) => {
        if (answered) return;
        answered = true;
        const left = (out.get(rel) ?? 1) - 1;
        if (left > 0) out.set(rel, left);
        else out.delete(rel);
        if (!landed || playId === null) return;
        for (const follow of [...followers]) {
          try {
            follow({ playId, rel, content });
          } catch {
            // Following a write never fails it.
          }
        }
      };
    },
    writeState(rel) {
      return { sent: sent.get(rel) ?? 0, out: (out.get(rel) ?? 0) > 0 };
    },
    onOwnWrite(follow) {
      const entry = (write: OwnWrite) => follow(write);
      followers.add(entry);
      return () => {
        followers.delete(entry);
      };
    },
  };
}
