export const MAX_MARKDOWN_DEPTH = 32;
export const MAX_MARKDOWN_NODES = 50_000;

/** Raised when one reading passes its node or depth budget; never leaves this module. */
export class MarkdownBudget extends Error {
  constructor() {
    super('markdown too complex');
    this.name = 'MarkdownBudget';
  }
}

/** The units of one whole reading, shared by its blocks and inline text. */
export class Budget {
  private used = 0;

  spend(units = 1): void {
    this.used += units;
    if (this.used > MAX_MARKDOWN_NODES) throw new MarkdownBudget();
  }

  static depth(depth: number): void {
    if (depth >= MAX_MARKDOWN_DEPTH) throw new MarkdownBudget();
  }
}
