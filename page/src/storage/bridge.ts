export interface NativeBridge {
  // Resolves with the command's JSON result; rejects with the host's error text (a plain string).
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  // Resolves with an unlisten function once the subscription is in place.
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}
