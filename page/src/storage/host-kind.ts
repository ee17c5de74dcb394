// The host kinds and the words for none, apart from the choice of host: the command client needs
// only these, so it loads where the development host's bundling does not run (a benchmark in Node).
export type HostKind = 'native' | 'dev' | 'none';

/** Said when the page finds neither the native bridge nor a development host it may use. */
export const NO_HOST_TEXT = "Vorlandine's window did not give this page its native bridge.";
