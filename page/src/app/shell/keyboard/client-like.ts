// The one member of the command client the shell's listeners use.
export interface ClientLike {
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>;
}
