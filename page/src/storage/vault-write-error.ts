import { errorText } from './error-text';

/** The one error a refused guarded write rejects with; its message is the host's text, unchanged. */
export class VaultWriteError extends Error {
  constructor(cause: unknown) {
    super(errorText(cause));
    this.name = 'VaultWriteError';
  }

  override toString(): string {
    return this.message;
  }
}
