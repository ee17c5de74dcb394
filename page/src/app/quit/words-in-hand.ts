// Words held outside the workspace record: each holder names its words and says whether they
// could be kept. The workspace's quit settles them and its buffer-state beacon counts them; the
// desktop tests hold words here to drive the quit protocol.
import type { QuitSettled } from '../saving/settled';

export interface HeldWords {
  /** As the binder names the document. */
  name: string;
  /** Lands or keeps the words; true when they are on disk or kept. */
  settle: () => Promise<boolean>;
}

type Listener = () => void;

export class WordsInHand {
  private readonly held = new Set<HeldWords>();
  private readonly listeners = new Set<Listener>();

  hold(words: HeldWords): () => void {
    this.held.add(words);
    this.changed();
    return () => {
      if (this.held.delete(words)) this.changed();
    };
  }

  get unsafe(): boolean {
    return this.held.size > 0;
  }

  onChange(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Every holder settles; those whose words are still nowhere are named as lost. */
  async settleForQuit(): Promise<QuitSettled> {
    const all = [...this.held];
    const outcomes = await Promise.all(all.map((w) => w.settle().catch(() => false)));
    return {
      lost: all.filter((_, i) => !outcomes[i]).map((w) => w.name),
      problem: null,
      leave: async () => undefined,
    };
  }

  private changed() {
    for (const l of this.listeners) l();
  }
}

export const wordsInHand = new WordsInHand();
